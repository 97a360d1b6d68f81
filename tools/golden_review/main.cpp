// golden-review: lists, shows, accepts and rejects the golden files that failing golden checks
// proposed (see --help).

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/key_input.h"
#include "platform/termination.h"
#include "runner/console/colour_conventions.h"
#include "runner/console/terminal.h"
#include "tools/golden_review/project_folders.h"
#include "tools/golden_review/proposal_set.h"
#include "tools/golden_review/review_commands.h"
#include "tools/golden_review/review_options.h"

namespace {

using namespace golden_review;

bool colour_wanted(ColourChoice choice) {
  switch (choice) {
    case ColourChoice::always: return true;
    case ColourChoice::never: return false;
    case ColourChoice::automatic: break;
  }
  return platform::stdout_is_terminal() &&
         !runner::no_colour_requested(platform::read_env(runner::no_colour_variable));
}

// The review's answers from the terminal: a key at a time, or a line at a time (the first
// character of a line of one) where the terminal's mode cannot be changed.
int review_on_terminal(const Review& review) {
  if (!platform::stdin_is_terminal() || !platform::stdout_is_terminal()) return review_proposals(review, false, {});
  platform::KeyInput key_input;
  if (key_input.active()) return review_proposals(review, true, {[&] { return key_input.read_key(); }, true});
  return review_proposals(review, true, {[]() -> std::optional<char> {
                                           std::string line;
                                           if (!std::getline(std::cin, line)) return std::nullopt;
                                           if (line.ends_with('\r')) line.pop_back();
                                           return line.size() == 1 ? line[0] : '\0';
                                         }});
}

int run(const std::vector<std::string>& args) {
  auto parsed = parse_review_options(args);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    write_error("error: " + *error + "\n");
    return exit_bad_input;
  }
  const ReviewOptions& options = std::get<ReviewOptions>(parsed);
  std::unique_ptr<runner::Terminal> terminal = runner::open_stdout_terminal();
  ReviewOutput out(*terminal, colour_wanted(options.colour));
  if (options.command == Command::help) {
    out.text(help_text());
    return exit_done;
  }
  // As UTF-8, the paths' form everywhere in the runner (on Windows too).
  std::error_code ignored;
  const std::u8string current = std::filesystem::current_path(ignored).u8string();
  const auto folders = find_project_folders(options, std::string(current.begin(), current.end()));
  if (const auto* error = std::get_if<std::string>(&folders)) {
    write_error("error: " + *error + "\n");
    return exit_bad_input;
  }
  const ProjectFolders& where = std::get<ProjectFolders>(folders);
  if (const std::vector<std::string> unsafe = unsafe_folders(where); !unsafe.empty()) {
    for (const std::string& error : unsafe) write_error("error: " + error + "\n");
    write_error("nothing was changed\n");
    return exit_bad_input;
  }
  ProposalSet set = load_proposals(where.project, where.folders);
  if (!set.errors.empty()) {
    for (const std::string& error : set.errors) write_error("error: " + error + "\n");
    write_error("nothing was changed\n");
    return exit_bad_input;
  }
  const Review review{set, out, where.project, where.folders.size() > 1};
  switch (options.command) {
    case Command::list: return list_proposals(review, options.json);
    case Command::diff: return show_diffs(review, options.filters);
    case Command::accept: return accept_proposals(review, options.filters);
    case Command::reject: return reject_proposals(review, options.filters);
    case Command::review: return review_on_terminal(review);
    case Command::help: break;
  }
  return exit_done;
}

}  // namespace

int main(int argc, char** argv) {
  // A request to end the program puts the terminal's mode back first; so does unwinding from an
  // exception, caught here so that it unwinds.
  (void)platform::watch_termination_requests(platform::restore_key_input_mode);
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    // What was carried out before it stays carried out.
    write_error(std::string("error: ") + error.what() + "\n");
    return exit_refused;
  }
}
