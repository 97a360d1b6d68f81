#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/system_error.h"

namespace runner::cases {

/// The folder of the suite's golden files (ToolSuite::golden_dir).
std::string golden_dir();

/// Joins two path pieces with the native separator.
std::string join_path(std::string_view base, std::string_view relative);

/// The path as text, with byte sequences that are not valid UTF-8 shown as U+FFFD and every
/// backslash turned into a forward slash.
std::string to_forward_slashes(std::string_view path);

/// The path's display text: invalid UTF-8 shown as U+FFFD, nothing else changed.
std::string display_path(std::string_view path);

/// The path's own bytes with every backslash turned into a forward slash: bytes that are not
/// valid UTF-8 stay, so the text still names the same file. For valid UTF-8 it equals
/// to_forward_slashes.
std::string forward_slash_bytes(std::string_view path);

/// The path relative to the suite's project directory (ToolSuite::project_dir) when it lies
/// inside it, else the path unchanged.
std::string project_relative(std::string_view path);

/// Whether `relative`, a path inside the folder `dir` as written (no `..`, not absolute), still
/// leads into it once every link on the way is followed; `dir` is taken where its own links
/// lead. The parts not there yet are taken as written.
std::variant<bool, platform::SystemError> leads_inside(const std::string& dir, std::string_view relative);

}  // namespace runner::cases
