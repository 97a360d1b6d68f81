/*
 * Builds the commands that run the tool, directly or through bash, and turns a finished process
 * into a CommandResult. A factory gets the tool's path, prepare_tool_run adds the environment,
 * time limit and process scope, the caller adds its own arguments, and run_or_fail consumes the
 * command. run_command only translates what the platform reports, while run_or_fail also refuses
 * runs that no check may judge. A run ended by a signal still comes back as a result, for the
 * checks to refuse. The home given to a factory must outlive the run, because the command keeps a
 * pointer to its process scope.
 */
#include "runner/cases/command.h"

#include "runner/golden/golden_assert.h"
#include "runner/golden/printable.h"
#include "runner/run/failure.h"
#include "runner/cases/failure_details.h"
#include "runner/cases/paths.h"
#include "runner/cases/tool_suite.h"

namespace runner::cases {

// This overload extends a named command in place; the one below lets a temporary be chained and
// then moved out.
Command& Command::arg(std::string value) & {
  request_.args.push_back(std::move(value));
  return *this;
}

Command&& Command::arg(std::string value) && {
  request_.args.push_back(std::move(value));
  return std::move(*this);
}

Command&& Command::args(std::initializer_list<std::string_view> values) && {
  for (std::string_view value : values) request_.args.emplace_back(value);
  return std::move(*this);
}

// Appends without looking for an earlier entry of the same name, so a case's own variables come
// after those that prepare_tool_run set.
Command& Command::env(std::string name, std::string value) & {
  request_.env.emplace_back(std::move(name), std::move(value));
  return *this;
}

Command& Command::env_remove(std::string name) & {
  request_.env_remove.push_back(std::move(name));
  return *this;
}

Command& Command::input(std::string bytes) & {
  request_.stdin_bytes = std::move(bytes);
  return *this;
}

Command& Command::working_directory(std::string directory) & {
  request_.working_directory = std::move(directory);
  return *this;
}

Command& Command::through_shell() & {
  through_shell_ = true;
  return *this;
}

// The limit is kept twice: the request's copy bounds the process, and the whole ToolTimeout is
// what run_command reports on expiry. A later call replaces both, which is how a data case's own
// limit overrides the general one. The limit must be read before the move.
Command& Command::time_limit(ToolTimeout timeout) & {
  request_.time_limit = timeout.limit;
  timeout_ = std::move(timeout);
  return *this;
}

Command& Command::within(const platform::ProcessScope& scope) & {
  request_.scope = &scope;
  return *this;
}

std::string selected_tool_path(runner::SourceLocation where) { return tool_suite().tool_path(where); }

namespace {

// Every run of the tool gets the same environment and time limit: the home in native form, and
// what the suite adds (tool_suite.h).
void prepare_tool_run(Command& command, const SandboxHome& home, const std::string& tool_path) {
  // What the tool prints of its home reads as [HOME] in golden files.
  runner::golden_path_placeholder("HOME", home.path());
  command.env("HOME", home.path());
  command.env("USERPROFILE", home.path());
  tool_suite().prepare_run(command, home, tool_path);
  if (const auto& timeout = tool_timeout()) command.time_limit(*timeout);
  // Whatever the run leaves running lives until the case ends and the home goes.
  command.within(home.processes());
}

}  // namespace

Command tool_command(const SandboxHome& home, const std::string& tool_path) {
  Command command(tool_path);
  prepare_tool_run(command, home, tool_path);
  return command;
}

Command suite_tool_command(const SandboxHome& home, runner::SourceLocation where) {
  return tool_command(home, selected_tool_path(where));
}

std::string shell_quote(std::string_view text) {
  const auto literal = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./:@%+=,").find(c) != std::string_view::npos;
  };
  // An empty text counts as not plain and becomes '', since an unquoted empty word would vanish
  // from the command line.
  bool plain = !text.empty();
  for (char c : text) plain = plain && literal(c);
  if (plain) return std::string(text);
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so an embedded one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string fill_placeholder(std::string_view text_template, std::string_view value) {
  std::string text(text_template);
  if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

namespace {

// The program is bash, yet the suite's preparation still gets the tool's own path.
Command bash_command(const SandboxHome& home, std::string command_text, const std::string& tool_path) {
  Command command("bash");
  command.arg("-c");
  command.arg(std::move(command_text));
  prepare_tool_run(command, home, tool_path);
  command.through_shell();
  return command;
}

}  // namespace

Command shell_command(const SandboxHome& home, std::string_view command_template,
                      runner::SourceLocation where) {
  // The same tool as the direct runs, so that one choice of it judges every run of a case.
  const std::string tool_path = selected_tool_path(where);
  // Quoting comes last, so that it judges the path in the form bash will read.
  return bash_command(home, fill_placeholder(command_template, shell_quote(forward_slash_bytes(tool_path))),
                      tool_path);
}

Command shell_line_command(const SandboxHome& home, std::string_view line, std::string_view marker,
                           runner::SourceLocation where) {
  const std::string tool_path = selected_tool_path(where);
  const std::string tool_word = shell_quote(forward_slash_bytes(tool_path));
  std::string text;
  // The search resumes behind each marker in the original line, so an inserted path is never
  // searched itself. With the marker [TOOL], the line "[TOOL] a | [TOOL] b" has matches at 0 and
  // 11, and the rest is copied from 17. An empty marker would match everywhere without advancing,
  // so it counts as not found.
  for (std::size_t at = 0;;) {
    const std::size_t found = marker.empty() ? std::string_view::npos : line.find(marker, at);
    text += line.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at);
    if (found == std::string_view::npos) break;
    text += tool_word;
    at = found + marker.size();
  }
  return bash_command(home, std::move(text), tool_path);
}

std::variant<CommandResult, platform::SystemError> run_command(Command command) {
  auto ran = platform::run_process(command.request());
  if (auto* error = std::get_if<platform::SystemError>(&ran)) return *error;
  auto& exit = std::get<platform::ProcessExit>(ran);
  // The values are matched to CommandResult's fields by position, so their order must follow the
  // struct's.
  CommandResult result{exit.exit_code, std::move(exit.out), std::move(exit.err), exit.signal,
                       command.is_through_shell()};
  if (exit.timed_out) result.timed_out_after = command.timeout();
  result.late_stdout = exit.late_out;
  result.late_stderr = exit.late_err;
  result.output_cut = exit.output_cut;
  result.lost = std::move(exit.lost);
  return result;
}

CommandResult run_or_fail(Command command, std::string_view run_message, runner::SourceLocation where) {
  // Checked before anything starts, so the message can name the offending value.
  if (const auto nul = platform::text_with_nul(command.request())) {
    std::string message(run_message);
    message += ": ";
    message += nul->what;
    message += " holds a NUL byte, which no program can receive: `";
    message += runner::golden::printable(nul->value);
    message += '`';
    runner::fail(message, where);
  }
  // Read now, because the command is moved into the run on the next line.
  const bool through_shell = command.is_through_shell();
  auto ran = run_command(std::move(command));
  if (auto* error = std::get_if<platform::SystemError>(&ran)) {
    std::string message(run_message);
    message += ": ";
    // The shell form names no path: the error alone would not say which program is missing.
    if (through_shell && error->kind() == "NotFound") message += "`bash` was not found on the search path: ";
    message += error->describe();
    runner::fail(message, where);
  }
  auto& result = std::get<CommandResult>(ran);
  // What such a run wrote is no result of the tool's: no check may judge it, nor write it.
  if (!result.lost.empty()) {
    // The details are printed first, since the failure leaves this function at once. A run that is
    // both lost and timed out is reported as lost.
    print_to_case_output(lost_run_details(result));
    runner::fail(std::string(run_message) + ": " + result.lost, where);
  }
  if (result.timed_out_after) {
    print_to_case_output(timed_out_details(result));
    runner::fail(std::string(run_message) + ": " + timed_out_text(*result.timed_out_after), where);
  }
  // result is a reference into the variant, so without the move both outputs would be copied.
  return std::move(result);
}

}  // namespace runner::cases
