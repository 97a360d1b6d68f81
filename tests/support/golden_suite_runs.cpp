/*
 * Runs the golden suite as a child process, splits its report into maps keyed by short case name,
 * and compares those maps with what a test expects. A run takes its environment from SuiteScratch,
 * and its output goes through parse_report, which calls parse_failure_block for each failed golden
 * case. The list from all_cases is read once per process and decides both which results are picked
 * up and how many cases count as filtered out. Short names are full names without the seven
 * characters of "golden_".
 */
#include "tests/support/golden_suite_runs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "golden_test_programs.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "tests/support/pretty_report.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A failing case's captured output is what it printed, then its failure report:
//   "\nthread '<name>' (<tid>) panicked at <location>:\n<message>\n" [+ the backtrace note line]
// and its block ends with one more line feed.
void parse_failure_block(const std::string& name, std::string block, SuiteRun& into) {
  const std::string intro = "\nthread 'golden_" + name + "' (";
  const std::size_t report = block.find(intro);
  // A failed ASSERT returns from this function only: the maps filled so far keep their entries and
  // the later ones lack this case.
  ASSERT_NE(report, std::string::npos) << block;
  std::string printed = block.substr(0, report);
  // The proposals come last, after whatever the failing check printed.
  constexpr std::string_view proposal_line = "golden file proposed: ";
  std::size_t kept = printed.size();
  // Walks back one whole line at a time while the lines are proposals; `kept` is where they begin.
  // For "x\ngolden file proposed: a\n" it moves from 26 to 2, then stops at the line "x".
  while (kept > 0 && printed[kept - 1] == '\n') {
    // The search starts before the line feed that ends the line being looked at. With `kept` at 1
    // there is nothing before it, and kept - 2 would wrap around.
    const std::size_t previous_end = kept == 1 ? std::string::npos : printed.rfind('\n', kept - 2);
    const std::size_t start = previous_end == std::string::npos ? 0 : previous_end + 1;
    if (printed.compare(start, proposal_line.size(), proposal_line) != 0) break;
    kept = start;
  }
  into.proposed[name] = printed.substr(kept);
  printed.resize(kept);
  into.printed[name] = std::move(printed);
  // With the printed part gone, the searches below cannot match text that the case itself printed.
  block.erase(0, report);
  const std::size_t at = block.find(") panicked at ");
  ASSERT_NE(at, std::string::npos) << block;
  // The colons inside "file:line:col" are not followed by a line feed, so the first ":\n" ends the
  // location.
  const std::size_t location_end = block.find(":\n", at);
  ASSERT_NE(location_end, std::string::npos) << block;
  // 14 is the length of ") panicked at ".
  into.locations[name] = block.substr(at + 14, location_end - at - 14);
  std::string message = block.substr(location_end + 2);
  ASSERT_TRUE(message.ends_with("\n\n")) << block;
  // Drops the line feed that closes the block and leaves the one that ends the message.
  message.resize(message.size() - 1);
  const std::size_t note = message.rfind("\nnote: run with `");
  // The note is cut only when it is the very last line, so a message that quotes such a line
  // further up stays whole. The line feed before the note is kept for the check below.
  if (note != std::string::npos && message.find('\n', note + 1) == message.size() - 1)
    message.resize(note + 1);
  ASSERT_TRUE(message.ends_with("\n")) << block;
  message.pop_back();
  into.failures[name] = message;
}

SuiteRun parse_report(ProgramRun run) {
  SuiteRun parsed;
  const test_support::PrettyReport report = test_support::parse_pretty_report(run.out);
  // A case that the report does not mention gets no entry, which lets expect_only_failures compare
  // the number of results with the number selected.
  for (const std::string& name : all_cases())
    if (const auto result = report.results.find("golden_" + name); result != report.results.end())
      parsed.results[name] = result->second;
  // Only the failures section; --show-output puts the passing cases' blocks before it.
  for (const auto& [name, block] : report.failure_blocks)
    if (name.starts_with("golden_")) parse_failure_block(name.substr(7), block, parsed);
  parsed.run = std::move(run);
  return parsed;
}

}  // namespace

// The suite is run for its listing on the first call only. If that throws, the next call tries
// again.
const Names& all_cases() {
  static const Names names = [] {
    Names shortened;
    for (const std::string& name : listed_cases(test_programs::golden_zix)) shortened.push_back(name.substr(7));
    return shortened;
  }();
  return names;
}

// With 12 cases listed, 9 selected and 2 failed, this reads 7 passed, 2 failed, 3 filtered out.
// `selected` must not exceed the number listed, nor `failed` exceed `selected`, or the unsigned
// differences wrap around. "<time>" is literal text, matched against the normalized report.
std::string summary_line(std::size_t selected, std::size_t failed) {
  return "\ntest result: " + std::string(failed == 0 ? "ok" : "FAILED") + ". " +
         std::to_string(selected - failed) + " passed; " + std::to_string(failed) +
         " failed; 0 ignored; 0 measured; " + std::to_string(all_cases().size() - selected) +
         " filtered out; finished in <time>s\n\n";
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode) {
  if (auto error = platform::write_whole_file(path, bytes))
    throw std::runtime_error(path + ": " + error->describe());
  ::chmod(path.c_str(), mode);
}

// Because of exec the tool takes over the script's process, so its exit status is the script's,
// and "$@" passes the arguments on unsplit. A prelude that exits keeps the tool from running.
std::string tool_script(const std::string& prelude) {
  return "#!/bin/bash\n" + prelude + "\nexec '" + std::string(test_programs::zix) + "' \"$@\"\n";
}

std::string entry(const std::map<std::string, std::string>& by_case, const std::string& name) {
  const auto it = by_case.find(name);
  return it == by_case.end() ? "<none>" : it->second;
}

namespace {

// A run's own TMPDIR, and a scratch pending folder unless the caller names one.
struct SuiteScratch {
  const platform::TempDir tmp = golden::testing::fixture_dir();
  const platform::TempDir pending = golden::testing::fixture_dir();

  ProgramOptions options(Env env, const std::string& working_directory) const {
    ProgramOptions options;
    options.env = std::move(env);
    options.env["TMPDIR"] = tmp.path();
    // TMPDIR above is overwritten, but emplace leaves an entry that the caller already made for
    // this variable.
    options.env.emplace("GOLDEN_PENDING_DIR", pending.path());
    options.working_directory = working_directory;
    return options;
  }
};

}  // namespace

SuiteRun run_suite(const char* suite, Env env, const std::string& working_directory, const Names& args) {
  // The scratch folders must live past the run, because TMPDIR is inspected afterwards.
  const SuiteScratch scratch;
  SuiteRun parsed = parse_report(run_program(suite, args, scratch.options(std::move(env), working_directory)));
  EXPECT_TRUE(fs::is_empty(scratch.tmp.path())) << "a sandbox home was left in " << scratch.tmp.path();
  return parsed;
}

SuiteRun run_suite_limited(const char* suite, Env env, const std::string& working_directory,
                           const Names& args) {
  const SuiteScratch scratch;
  const ProgramOptions options = scratch.options(std::move(env), working_directory);
  const platform::TempDir& tmp = scratch.tmp;
  // If the suite survives the signal sent at the limit, timeout kills it 10 seconds later.
  Names limited = {"timeout", "--kill-after=10", suite_time_limit, suite};
  limited.insert(limited.end(), args.begin(), args.end());
  SuiteRun parsed = parse_report(run_program("/usr/bin/env", limited, options));
  // 124 is the status with which timeout reports that the limit was reached.
  EXPECT_NE(parsed.run.exit_status, 124) << "the suite outlived its " << suite_time_limit << "s limit";
  EXPECT_TRUE(fs::is_empty(tmp.path())) << "a sandbox home was left in " << tmp.path();
  return parsed;
}

SuiteRun run_specified(const char* suite, Env env, const std::string& working_directory) {
  return run_suite(suite, std::move(env), working_directory, specified_selection());
}

void expect_only_failures(const SuiteRun& suite, const std::set<std::string>& failed, const Names& selected,
                          const std::string& after) {
  for (const std::string& name : selected)
    EXPECT_EQ(suite.results.count(name) ? suite.results.at(name) : "<not reported>",
              failed.count(name) ? "FAILED" : "ok")
        << name << "\n"
        << suite.run.out;
  // Each selected case was looked up above, so equal sizes rule out results for cases that were
  // not selected.
  EXPECT_EQ(suite.results.size(), selected.size()) << suite.run.out;
  EXPECT_EQ(suite.failures.size(), failed.size()) << suite.run.out;
  EXPECT_TRUE(normalize_report(suite.run.out).ends_with(summary_line(selected.size(), failed.size()) + after))
      << suite.run.out;
  EXPECT_EQ(suite.run.exit_status, failed.empty() ? 0 : 101);
}

void expect_location_in_suite(const SuiteRun& suite, const std::string& name, const std::string& call) {
  const std::string source = read_file(std::string(test_paths::project) + "/tests/golden_zix.cpp");
  const std::size_t at = source.find(call);
  ASSERT_NE(at, std::string::npos) << call;
  // Line feeds before the call plus one: a call on the first line gives 1. The first occurrence of
  // `call` counts, so the text must not appear earlier in the source.
  const std::string line =
      std::to_string(std::count(source.begin(), source.begin() + static_cast<long>(at), '\n') + 1);
  EXPECT_EQ(suite.locations.at(name).rfind("tests/golden_zix.cpp:" + line + ":", 0), 0u)
      << suite.locations.at(name) << " is not line " << line << " of the suite";
}

// The "deliver" case starts with a setup run, so its entry names that run and not a delivery.
const std::map<std::string, FirstRun> first_runs{
    {"cleanup_session_empty", {"cleanup-session", "failed to run zix.sh cleanup-session"}},
    {"deliver", {"setup recvr", "setup recvr failed"}},
    {"deliver_no_target", {"deliver nosuchid fromid", "deliver_no_target failed"}},
    {"list_empty", {"list", "failed to run zix.sh list"}},
    {"session_resume_empty", {"session-resume", "failed to run zix.sh session-resume"}},
    {"setup", {"setup testid", "failed to run zix.sh setup testid"}},
    {"stop_all", {"stop --all", "failed to run zix.sh stop --all"}},
    {"stop_nonexistent", {"stop nosuchid", "failed to run zix.sh stop nosuchid"}},
    {"unknown_cmd", {"foobar", "failed to run zix.sh foobar"}}};

void expect_start_failures(const SuiteRun& suite, const std::string& error, int bash_code) {
  expect_only_failures(suite, {specified_cases.begin(), specified_cases.end()});
  for (const auto& [name, run] : first_runs) {
    // This case reaches the tool through bash, so it fails on the exit code and is checked
    // separately below.
    if (name == "deliver_no_target") continue;
    EXPECT_EQ(suite.failures.count(name) ? suite.failures.at(name) : "", run.run_message + ": " + error)
        << name;
  }
  EXPECT_EQ(suite.failures.count("deliver_no_target") ? suite.failures.at("deliver_no_target") : "",
            "assertion `left == right` failed: exit code mismatch for deliver_no_target\n  left: " +
                std::to_string(bash_code) + "\n right: 1");
  // Any code other than 127 is taken as 126.
  const std::string meaning = bash_code == 127
                                  ? "bash's exit code 127: the command was not found\n"
                                  : "bash's exit code 126: the command was found but could not be run\n";
  EXPECT_TRUE(
      entry(suite.printed, "deliver_no_target").starts_with(meaning + "standard error of the tool:\nbash: "))
      << entry(suite.printed, "deliver_no_target");
}

}  // namespace e2e
