#include "runner/cases/data_case.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/directory_listing.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "runner/golden/golden_assert.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/used_files.h"
#include "runner/run/failure.h"
#include "runner/run/skip.h"
#include "runner/cases/case_trees.h"
#include "runner/cases/conditions.h"
#include "runner/cases/failure_details.h"
#include "runner/cases/checks.h"
#include "runner/cases/command.h"
#include "runner/cases/golden_files.h"
#include "runner/cases/path_glob.h"
#include "runner/cases/paths.h"
#include "runner/cases/sandbox_home.h"
#include "runner/cases/tool_timeout.h"

namespace runner::cases {
namespace {

constexpr std::string_view case_suffix = ".case.toml";

// Judges one check: a mismatch is recorded once, at `where` in the case file, and the case goes
// on, so that no check hides another.
template <class Check>
void judge(const runner::SourceLocation& where, Check&& check) {
  try {
    const runner::QuietFailures quiet;
    check();
  } catch (const runner::Failure& failure) {
    runner::record_failure(std::string(failure.payload().display_text()), where);
  }
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What one case's runs share: its home, its files and the values its texts may name.
struct CaseScene {
  const DataCase& data_case;
  const CaseFile& file;
  const SandboxHome& home;
  std::string tool_path;
  std::string working_directory;
  std::optional<ToolTimeout> timeout;

  std::string beside_case(std::string_view relative) const {
    return runner::golden::join_golden_path(data_case.golden_dir, relative);
  }
  std::string expand(std::string text) const {
    text = replace_all(std::move(text), "[HOME]", home.path());
    text = replace_all(std::move(text), "[TOOL]", tool_path);
    return replace_all(std::move(text), "[CASE_DIR]", data_case.golden_dir);
  }
};

std::string shown_position(const std::string& path, std::size_t line, std::size_t column) {
  return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// A path of the case file that stays in its folder as written may still leave it through a link:
// one beside the case file, or one in the home that a step made. Such a path fails the case as
// one written with `..` does, naming its field.
void require_inside(const CaseScene& scene, const std::string& dir, const std::string& relative,
                    std::string_view field, FilePosition where) {
  const std::string at = shown_position(scene.data_case.shown_path, where.line, where.column) + ": `" + std::string(field);
  const auto inside = leads_inside(dir, relative);
  if (const auto* error = std::get_if<platform::SystemError>(&inside))
    runner::fail(at + "`: cannot follow `" + relative + "`: " + error->describe());
  if (!std::get<bool>(inside)) runner::fail(at + "` leaves its folder through a link: `" + relative + "`");
}

std::optional<ToolTimeout> case_timeout(const CaseFile& file, const std::string& stem) {
  if (!file.timeout_seconds) return tool_timeout();
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, *file.timeout_seconds, std::chars_format::fixed);
  auto parsed = parse_tool_timeout(std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)));
  if (auto* message = std::get_if<std::string>(&parsed)) runner::fail(stem + ": `timeout`: " + *message);
  return std::get<ToolTimeout>(std::move(parsed));
}

Command step_command(const CaseScene& scene, const CaseStep& step) {
  Command command = step.shell ? shell_line_command(scene.home, *step.shell, "[TOOL]") : suite_tool_command(scene.home);
  if (!step.shell)
    for (const std::string& arg : step.args) command.arg(arg);
  for (const auto& [name, value] : scene.file.env) command.env(name, scene.expand(value));
  for (const std::string& name : scene.file.env_remove) command.env_remove(name);
  if (step.stdin_text) command.input(*step.stdin_text);
  if (step.stdin_file) {
    require_inside(scene, scene.data_case.golden_dir, *step.stdin_file, "step.stdin_file", step.stdin_file_where);
    const std::string path = scene.beside_case(*step.stdin_file);
    runner::golden::note_golden_file_used(path);
    std::string bytes;
    if (auto error = read_golden_file(path, bytes))
      runner::fail(scene.data_case.stem + ": `step.stdin_file`: cannot read " + display_path(path) + ": " + error->reason);
    command.input(std::move(bytes));
  }
  command.working_directory(scene.working_directory);
  if (scene.timeout) command.time_limit(*scene.timeout);
  return command;
}

bool golden_file_exists(const CaseScene& scene, const std::string& name) {
  return platform::path_exists(scene.beside_case(name)) || platform::path_exists(scene.beside_case(name + ".bin"));
}

// Compares one output stream with `<base>.<stream>` (or `<base>.<stream>.bin`, byte for byte).
void check_stream(const CaseScene& scene, const std::string& base, Stream stream, const CommandResult& result) {
  if (stream == Stream::exitcode) return check_exit_code_in(scene.data_case.golden_dir, base, result);
  const std::string name = base + (stream == Stream::stdout_stream ? ".stdout" : ".stderr");
  const std::string_view bytes =
      stream == Stream::stdout_stream ? result.stdout_bytes.view() : result.stderr_bytes.view();
  if (platform::path_exists(scene.beside_case(name + ".bin"))) {
    runner::assert_golden(name + ".bin", std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    return;
  }
  // Text golden files of data cases take the placeholders ([HOME], [TOOL], [..], ...).
  runner::assert_golden(name, bytes);
}

// Where a step's mismatches are recorded: its `[[step]]` in the case file.
runner::SourceLocation step_location(const DataCase& data_case, const CaseStep& step) {
  return {data_case.shown_path.c_str(), static_cast<std::uint32_t>(step.where.line),
          static_cast<std::uint32_t>(step.where.column)};
}

void judge_step(const CaseScene& scene, const CaseStep& step, const std::string& base, const CommandResult& result) {
  const runner::SourceLocation where = step_location(scene.data_case, step);
  std::vector<Stream> streams;
  if (step.check) {
    streams = *step.check;
  } else {
    streams.push_back(Stream::exitcode);
    if (golden_file_exists(scene, base + ".stdout")) streams.push_back(Stream::stdout_stream);
    if (golden_file_exists(scene, base + ".stderr")) streams.push_back(Stream::stderr_stream);
  }
  if (result.ended_abnormally()) {
    // Whatever `check` names: what a crashed run printed is never an expectation.
    print_to_case_output(exit_code_details(result));
    runner::record_failure(base + ": " + abnormal_end_text(result) +
                               ", so nothing of the run is compared with, written to or proposed as a golden file",
                           where);
  } else {
    for (const Stream stream : streams) judge(where, [&] { check_stream(scene, base, stream, result); });
  }
  if (!step.stdout_has.empty()) {
    const std::string out = platform::decode_utf8_lossy(result.stdout_bytes.view());
    for (const std::string& token : step.stdout_has)
      judge(where, [&] { check_stderr_token(out, token, base + " stdout should contain '" + token + "', got: {}"); });
  }
  if (!step.stderr_has.empty()) {
    const StderrText err = decode_stderr(result);
    for (const std::string& token : step.stderr_has)
      judge(where, [&] { check_stderr_token(err, token, base + " stderr should contain '" + token + "', got: {}"); });
  }
  for (const std::string& path : step.exists) {
    require_inside(scene, scene.home.path(), path, "step.exists", step.exists_where);
    if (!platform::path_exists(scene.home.join(path)))
      runner::record_failure(base + ": `" + path + "` should exist in the home after the step, and does not", where);
  }
  for (const std::string& path : step.absent) {
    require_inside(scene, scene.home.path(), path, "step.absent", step.absent_where);
    if (platform::path_exists(scene.home.join(path)))
      runner::record_failure(base + ": `" + path + "` should be absent from the home after the step, and is there",
                             where);
  }
}

// The base name of a judged step's golden files: the stem alone when it is the only one.
std::string golden_base(const DataCase& data_case, const CaseFile& file, const CaseStep& step) {
  std::size_t judged = 0;
  for (const CaseStep& each : file.steps) judged += each.ignore_result ? 0 : 1;
  return judged > 1 && step.name ? data_case.stem + "." + *step.name : data_case.stem;
}

void run_case_file(const DataCase& data_case, const CaseFile& file) {
  if (auto reason = skip_reason(file)) runner::skip(*reason);
  const SandboxHome home = make_sandbox_home();
  CaseScene scene{data_case, file, home, selected_tool_path(), home.path(), case_timeout(file, data_case.stem)};
  runner::golden_path_placeholder("TOOL", scene.tool_path);
  runner::golden_path_placeholder("CASE_DIR", data_case.golden_dir);
  for (const auto& [name, pattern] : file.patterns) runner::golden_pattern(name, pattern);
  if (file.cwd) {
    scene.working_directory = home.join(*file.cwd);
    if (auto error = platform::create_directories(scene.working_directory))
      runner::fail(data_case.stem + ": `cwd`: cannot make `" + *file.cwd + "` in the home: " + error->describe());
  }
  const std::string in_tree = scene.beside_case(data_case.stem + ".in");
  if (platform::path_exists(in_tree)) copy_tree(in_tree, home.path(), data_case.golden_dir, data_case.stem);
  const std::string out_tree = scene.beside_case(data_case.stem + ".out");
  const bool has_out_tree = platform::path_exists(out_tree);
  const TreeFiles before =
      has_out_tree ? read_tree(home.path(), "the home", data_case.stem,
                               [&](const std::string& relative) { return matches_any_glob(file.out_ignore, relative); })
                   : TreeFiles();
  for (std::size_t index = 0; index < file.steps.size(); ++index) {
    const CaseStep& step = file.steps[index];
    const std::string run_message = "failed to run step " + std::to_string(index + 1) + " of " + data_case.stem;
    // Checked afresh before each step: an earlier one may have put a link on the way.
    if (file.cwd) require_inside(scene, home.path(), *file.cwd, "cwd", file.cwd_where);
    const CommandResult result = run_or_fail(step_command(scene, step), run_message);
    if (step.ignore_result) continue;
    judge_step(scene, step, golden_base(data_case, file, step), result);
  }
  if (has_out_tree)
    for (const std::string& difference : compare_out_tree(out_tree, home.path(), before, file.out_ignore, data_case.stem))
      // After the last step, whose line stands for the comparison.
      runner::record_failure(data_case.stem + ": " + difference, step_location(data_case, file.steps.back()));
}

// The case file's text, or its error.
std::variant<CaseFile, CaseFileError> load(const std::string& path, const std::string& shown_path) {
  std::string text;
  const auto read = platform::read_regular_file_within(path, text, case_file_size_limit);
  if (const auto* error = std::get_if<platform::SystemError>(&read)) {
    const std::string reason = error->kind() == "InvalidInput" ? "not a regular file" : error->display();
    return CaseFileError{shown_position(shown_path, 1, 1) + ": cannot read the case file: " + reason};
  }
  if (!std::get<bool>(read))
    return CaseFileError{shown_position(shown_path, 1, 1) + ": the case file is larger than 1 MiB"};
  return parse_case_file(text, shown_path);
}

// Where the case's name stands: its first step, or the line its error names.
runner::SourcePosition position_of(const std::variant<CaseFile, CaseFileError>& file) {
  constexpr std::size_t step_header = 8;  // "[[step]]"
  if (const auto* parsed = std::get_if<CaseFile>(&file)) {
    const FilePosition& at = parsed->steps.front().where;
    return {at.line, at.column, at.line, at.column + step_header};
  }
  const std::string& text = std::get<CaseFileError>(file).text;
  // "<file>:<line>:<column>: ...", the file's name possibly holding colons itself.
  std::size_t line = 1;
  std::size_t column = 1;
  const std::size_t end = text.find(": ");
  const std::string_view head = std::string_view(text).substr(0, end);
  const std::size_t last = head.rfind(':');
  const std::size_t before = last == std::string_view::npos ? last : head.rfind(':', last - 1);
  if (before != std::string_view::npos) {
    std::from_chars(head.data() + before + 1, head.data() + last, line);
    std::from_chars(head.data() + last + 1, head.data() + head.size(), column);
  }
  return {line, column, line, column};
}

}  // namespace

void run_data_case(const DataCase& data_case) {
  runner::golden::note_golden_file_used(runner::golden::join_golden_path(data_case.golden_dir,
                                                                         data_case.stem + std::string(case_suffix)));
  if (const auto* error = std::get_if<CaseFileError>(&data_case.file)) {
    // Reported at the place in the case file that is wrong, as a check of the file would be.
    const runner::SourcePosition at = position_of(data_case.file);
    runner::fail(error->text, {data_case.shown_path.c_str(), static_cast<std::uint32_t>(at.start_line),
                               static_cast<std::uint32_t>(at.start_col)});
  }
  run_case_file(data_case, std::get<CaseFile>(data_case.file));
}

std::vector<runner::CaseRow> data_case_rows(const std::string& golden_dir, const std::string& prefix) {
  std::vector<runner::CaseRow> rows;
  for (const std::string& relative : platform::list_files_below(golden_dir)) {
    if (relative.find('/') != std::string::npos || !relative.ends_with(case_suffix) || relative.size() == case_suffix.size())
      continue;
    const std::string path = runner::golden::join_golden_path(golden_dir, relative);
    const std::string shown_path = project_relative(path);
    auto data_case = std::make_shared<DataCase>(
        DataCase{relative.substr(0, relative.size() - case_suffix.size()), golden_dir, shown_path, load(path, shown_path)});
    runner::CaseRow row(prefix + data_case->stem, [data_case] { run_data_case(*data_case); }, shown_path,
                        position_of(data_case->file));
    row.case_kind = runner::CaseKind::integration;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace runner::cases
