#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "runner/terminal/terminal_description.h"
#include "runner/terminal/text_result.h"

namespace runner {

/// What the search for a description file reads from the environment, gathered once so that
/// the search itself can be tested without touching the process environment.
struct DescriptionSearchEnvironment {
  std::optional<std::string> terminfo;       ///< TERMINFO, when set
  std::optional<std::string> terminfo_dirs;  ///< TERMINFO_DIRS, when set and valid UTF-8
  std::optional<std::string> home;           ///< the user's home directory, when known

  static DescriptionSearchEnvironment from_process();
};

/// The directories searched, in order, before checking which exist.
std::vector<std::string> description_directories(const DescriptionSearchEnvironment& environment);

/// The compiled description file for a terminal name: "<dir>/<c>/<name>", then
/// "<dir>/<hex of c>/<name>", in each existing directory in turn, c being the name's first
/// character. None when no such path exists, and for a name that names no description: empty,
/// "." or "..", or holding a path separator.
std::optional<std::string> find_description_file(std::string_view name,
                                                 const DescriptionSearchEnvironment& environment);
std::optional<std::string> find_description_file(std::string_view name);

/// Reads one compiled description file; anything but a regular file is refused unread.
TextResult<TerminalDescription> load_description_file(const std::string& path);

/// The description used for mintty (MSYSCON) when TERM names no readable description.
TerminalDescription builtin_mintty_description();

struct DescriptionEnvironment {
  platform::EnvValue term;             ///< TERM
  std::optional<std::string> msyscon;  ///< MSYSCON, when set
  DescriptionSearchEnvironment search;

  static DescriptionEnvironment from_process();
};

/// The description that TERM names, found and read; the built-in one for mintty when that fails
/// and MSYSCON says mintty. Never tries anything when TERM is unset or not valid UTF-8.
TextResult<TerminalDescription> load_description_from_environment(const DescriptionEnvironment& environment);
TextResult<TerminalDescription> load_description_from_environment();

}  // namespace runner
