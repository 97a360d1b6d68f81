#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace golden_review {

/// The exit statuses, as the help text documents them.
inline constexpr int exit_done = 0;
inline constexpr int exit_refused = 1;  ///< a proposal refused, a filter matching nothing, no terminal
inline constexpr int exit_bad_input = 2;  ///< a bad command line, project or meta file; nothing changed

enum class Command { help, list, diff, accept, reject, review };
enum class ColourChoice { automatic, always, never };

struct ReviewOptions {
  Command command = Command::help;
  bool json = false;                 ///< list --json
  bool all = false;                  ///< accept/reject --all
  std::vector<std::string> filters;  ///< each matches a golden path or case name it is part of
  std::vector<std::string> from;     ///< --from folders, instead of the pending folder
  std::optional<std::string> project;
  std::optional<std::string> pending;
  ColourChoice colour = ColourChoice::automatic;
};

/// The command line after the program's name, read into options, or the error's text.
std::variant<ReviewOptions, std::string> parse_review_options(const std::vector<std::string>& args);

/// What --help prints.
std::string help_text();

}  // namespace golden_review
