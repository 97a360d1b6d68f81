#include "runner/cases/data_case.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string_view>

#include "platform/directory_listing.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "runner/golden/golden_assert.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/placeholders.h"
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
  // A golden file's name as the suite's golden checks take it: relative to the cases folder.
  std::string golden_name(const std::string& name) const {
    return data_case.folder.empty() ? name : runner::golden::join_golden_path(data_case.folder, name);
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

// Fails the case at a place in its case file, which both the message and the location name.
[[noreturn]] void fail_at(const DataCase& data_case, FilePosition where, const std::string& what) {
  runner::fail(shown_position(data_case.shown_path, where.line, where.column) + ": " + what,
               {data_case.shown_path.c_str(), static_cast<std::uint32_t>(where.line),
                static_cast<std::uint32_t>(where.column)});
}

// A path of the case file that stays in its folder as written may still leave it through a link:
// one beside the case file, or one in the home that a step made. Such a path fails the case as
// one written with `..` does, naming its field.
void require_inside(const CaseScene& scene, const std::string& dir, const std::string& relative,
                    std::string_view field, FilePosition where) {
  const std::string named = "`" + std::string(field) + "`";
  const auto inside = leads_inside(dir, relative);
  if (const auto* error = std::get_if<platform::SystemError>(&inside))
    fail_at(scene.data_case, where, named + ": cannot follow `" + relative + "`: " + error->describe());
  if (!std::get<bool>(inside)) fail_at(scene.data_case, where, named + " leaves its folder through a link: `" + relative + "`");
}

std::optional<ToolTimeout> case_timeout(const CaseFile& file) { return file.timeout ? file.timeout : tool_timeout(); }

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
  if (stream == Stream::exitcode)
    return check_exit_code_in(scene.data_case.golden_dir, base, result, runner::SourceLocation::current(),
                              MissingExitcode::missing_golden);
  const std::string name = base + (stream == Stream::stdout_stream ? ".stdout" : ".stderr");
  const std::string_view bytes =
      stream == Stream::stdout_stream ? result.stdout_bytes.view() : result.stderr_bytes.view();
  const std::string text_path = scene.beside_case(name);
  const std::string bytes_path = scene.beside_case(name + ".bin");
  if (platform::path_exists(bytes_path)) {
    // Which of the two is meant is not for the engine to guess.
    if (platform::path_exists(text_path))
      runner::fail("golden files " + project_relative(text_path) + " and " + project_relative(bytes_path) +
                   " are both there: a stream has one golden file, text or bytes; remove the other");
    runner::assert_golden(scene.golden_name(name + ".bin"),
                          std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    return;
  }
  // Text golden files of data cases take the placeholders ([HOME], [TOOL], [..], ...).
  runner::assert_golden(scene.golden_name(name), bytes);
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

// Whether the step judges anything of its run.
bool judges(const CaseStep& step) {
  if (step.ignore_result) return false;
  return !step.check || !step.check->empty() || !step.stdout_has.empty() || !step.stderr_has.empty() ||
         !step.exists.empty() || !step.absent.empty();
}

// The case's patterns, after every placeholder that a run of the tool registers (the engine's
// and the suite's own): a pattern may not take one of their names, which would silently replace
// it or be replaced by it.
void register_patterns(const CaseScene& scene) {
  if (scene.file.patterns.empty()) return;
  const Command registers_placeholders = tool_command(scene.home, scene.tool_path);
  std::set<std::string> built_in;
  for (const runner::golden::Placeholder& placeholder : runner::golden::case_placeholders())
    built_in.insert(placeholder.name);
  for (const CasePattern& pattern : scene.file.patterns) {
    if (built_in.contains(pattern.name))
      fail_at(scene.data_case, pattern.where,
              "`patterns." + pattern.name + "`: [" + pattern.name + "] is a built-in placeholder; choose another name");
    runner::golden_pattern(pattern.name, pattern.expression);
  }
}

void run_case_file(const DataCase& data_case, const CaseFile& file) {
  if (auto reason = skip_reason(file)) runner::skip(*reason);
  const std::string out_tree = runner::golden::join_golden_path(data_case.golden_dir, data_case.stem + ".out");
  const bool has_out_tree = platform::path_exists(out_tree);
  if (!has_out_tree && std::none_of(file.steps.begin(), file.steps.end(), judges))
    fail_at(data_case, file.steps.front().where,
            "the case judges nothing: no step checks its exit code or output (`check`, `stdout_has`, `stderr_has`) "
            "or the home (`exists`, `absent`), and there is no " + data_case.stem + ".out/ to compare it with");
  const SandboxHome home = make_sandbox_home();
  CaseScene scene{data_case, file, home, selected_tool_path(), home.path(), case_timeout(file)};
  runner::golden_path_placeholder("TOOL", scene.tool_path);
  runner::golden_path_placeholder("CASE_DIR", data_case.golden_dir);
  register_patterns(scene);
  if (file.cwd) {
    scene.working_directory = home.join(*file.cwd);
    if (auto error = platform::create_directories(scene.working_directory))
      runner::fail(data_case.stem + ": `cwd`: cannot make `" + *file.cwd + "` in the home: " + error->describe());
  }
  const std::string in_tree = scene.beside_case(data_case.stem + ".in");
  if (platform::path_exists(in_tree)) copy_tree(in_tree, home.path(), data_case.golden_dir, data_case.stem);
  const TreeFiles before =
      has_out_tree ? read_tree(home.path(), "the home", data_case.stem,
                               [&](const std::string& relative) { return matches_any_glob(file.out_ignore, relative); })
                   : TreeFiles();
  for (std::size_t index = 0; index < file.steps.size(); ++index) {
    const CaseStep& step = file.steps[index];
    const std::string run_message = "failed to run step " + std::to_string(index + 1) + " of " + data_case.stem;
    // Checked afresh before each step: an earlier one may have put a link on the way, or taken
    // the folder away (which the start would report as the program not found).
    if (file.cwd) {
      require_inside(scene, home.path(), *file.cwd, "cwd", file.cwd_where);
      if (!platform::path_exists(scene.working_directory))
        fail_at(data_case, file.cwd_where,
                "`cwd` `" + *file.cwd + "` is missing from the home before step " + std::to_string(index + 1) +
                    ": an earlier step removed it");
    }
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

// Whether a listed file lies in the `.in/` or `.out/` tree of a case: there it is data of the
// tool's, whatever its name.
bool in_case_tree(const std::string& relative, const std::set<std::string>& listed) {
  for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    const std::string folder = relative.substr(0, slash);
    for (const std::string_view tree : {std::string_view(".in"), std::string_view(".out")})
      if (folder.ends_with(tree) &&
          listed.contains(folder.substr(0, folder.size() - tree.size()) + std::string(case_suffix)))
        return true;
  }
  return false;
}

// A base name of golden files that a judged step of a case takes: where, and for which step.
struct GoldenClaim {
  DataCase* owner = nullptr;
  FilePosition where;
  std::optional<std::string> step;  ///< when the base is the stem and the step's name
};

std::string shared_golden_names_text(const GoldenClaim& mine, const GoldenClaim& other, const std::string& base) {
  const auto whose = [](const GoldenClaim& claim) { return claim.step ? "step `" + *claim.step + "` of " : std::string(); };
  return shown_position(mine.owner->shown_path, mine.where.line, mine.where.column) + ": the golden files `" + base +
         ".*` of " + (mine.step ? "step `" + *mine.step + "`" : std::string("this case")) + " are also those of " +
         whose(other) + shown_position(other.owner->shown_path, other.where.line, other.where.column) +
         "; rename the step or one of the case files";
}

// `a.case.toml` with a judged step `b` and `a.b.case.toml` would both use `a.b.stdout`: each
// would judge (and an update write) the other's files. Both fail, each naming the other.
void refuse_shared_golden_names(const std::vector<std::shared_ptr<DataCase>>& cases) {
  std::map<std::pair<std::string, std::string>, GoldenClaim> claims;  // by folder and base
  std::map<DataCase*, std::string> refusals;
  for (const std::shared_ptr<DataCase>& data_case : cases) {
    const auto* file = std::get_if<CaseFile>(&data_case->file);
    if (file == nullptr) continue;
    for (const CaseStep& step : file->steps) {
      if (step.ignore_result) continue;
      const std::string base = golden_base(*data_case, *file, step);
      GoldenClaim claim{data_case.get(), step.where, base == data_case->stem ? std::nullopt : step.name};
      const auto [held, fresh] = claims.emplace(std::pair(data_case->folder, base), claim);
      if (fresh || held->second.owner == claim.owner) continue;
      refusals.emplace(claim.owner, shared_golden_names_text(claim, held->second, base));
      refusals.emplace(held->second.owner, shared_golden_names_text(held->second, claim, base));
    }
  }
  for (const auto& [owner, text] : refusals) owner->file = CaseFileError{text};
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
  const std::vector<std::string> listed = platform::list_files_below(golden_dir);
  const std::set<std::string> listed_set(listed.begin(), listed.end());
  std::vector<std::shared_ptr<DataCase>> cases;
  for (const std::string& relative : listed) {
    if (!relative.ends_with(case_suffix) || in_case_tree(relative, listed_set)) continue;
    const std::size_t slash = relative.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    if (relative.size() - name_start == case_suffix.size()) continue;
    const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    const std::string path = runner::golden::join_golden_path(golden_dir, relative);
    const std::string shown_path = project_relative(path);
    cases.push_back(std::make_shared<DataCase>(
        DataCase{relative.substr(name_start, relative.size() - name_start - case_suffix.size()),
                 folder.empty() ? golden_dir : runner::golden::join_golden_path(golden_dir, folder), folder, shown_path,
                 load(path, shown_path)}));
  }
  refuse_shared_golden_names(cases);
  std::vector<runner::CaseRow> rows;
  for (const std::shared_ptr<DataCase>& data_case : cases) {
    const std::string name = data_case->folder.empty() ? data_case->stem : data_case->folder + "/" + data_case->stem;
    runner::CaseRow row(prefix + name, [data_case] { run_data_case(*data_case); }, data_case->shown_path,
                        position_of(data_case->file));
    row.case_kind = runner::CaseKind::integration;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace runner::cases
