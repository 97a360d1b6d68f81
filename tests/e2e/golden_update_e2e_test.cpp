// The golden suite as a user runs it: against the stand-in tool, and against misbehaving tools
// (small bash scripts) that show each failure text as the report prints it. Every run gets its
// own TMPDIR, which must be empty again afterwards: no sandbox home outlives its case.
//
// The cases come from the suite's own listing; the runs that judge the specified failure texts
// select the nine specified cases, so a case added to the suite changes none of them.
//
// A second build of the suite, golden_zix_relocated, has its project directory in a fixture
// tree whose name holds blanks, quotes and shell syntax; the tests fill that tree with golden
// files and a default tool of their choosing, which is the only way to reach the piped runs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden_e2e_paths.h"
#include "platform/files.h"
#include "platform/posix/testing/process_state.h"
#include "platform/temp_dir.h"
#include "tests/e2e/golden_cases.h"
#include "tests/e2e/optional_programs.h"
#include "tests/e2e/program_run.h"

namespace {

using platform::testing::is_running;

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

/// Short names (without "golden_") of every case the suite lists, in registry order.
const Names& all_cases() {
  static const Names names = [] {
    Names shortened;
    for (const std::string& name : e2e::listed_cases(golden_e2e_paths::suite))
      shortened.push_back(name.substr(7));
    return shortened;
  }();
  return names;
}

const Names specified_cases(e2e::specified_golden_cases.begin(), e2e::specified_golden_cases.end());

constexpr const char* not_found = "NotFound (os error 2): No such file or directory";

platform::TempDir temp_dir() {
  auto created = platform::TempDir::create();
  if (auto* error = std::get_if<platform::SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<platform::TempDir>(std::move(created));
}

void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  if (auto error = platform::write_whole_file(path, bytes))
    throw std::runtime_error(path + ": " + error->describe());
  ::chmod(path.c_str(), mode);
}

std::string read_file(const std::string& path) {
  std::string bytes;
  if (auto error = platform::read_whole_file(path, bytes))
    throw std::runtime_error(path + ": " + error->describe());
  return bytes;
}

/// A bash script that runs `prelude` and then hands over to the stand-in tool, so a fake
/// misbehaves only where its prelude says so.
std::string tool_script(const std::string& prelude) {
  return "#!/bin/bash\n" + prelude + "\nexec '" + std::string(golden_e2e_paths::stand_in_zix) + "' \"$@\"\n";
}

/// What a run of the suite reported.
struct SuiteRun {
  e2e::ProgramRun run;
  std::map<std::string, std::string> results;    ///< short case name -> "ok" or "FAILED"
  std::map<std::string, std::string> failures;   ///< short case name -> failure message
  std::map<std::string, std::string> locations;  ///< short case name -> "file:line:col"
  std::map<std::string, std::string> printed;    ///< short case name -> its output before the report
};

// A failing case's captured output is what it printed, then its failure report:
//   "\nthread '<name>' (<tid>) panicked at <location>:\n<message>\n" [+ the backtrace note line]
// and the results section follows it with one more line feed.
void parse_failure_block(const std::string& name, std::string block, SuiteRun& into) {
  const std::string intro = "\nthread 'golden_" + name + "' (";
  const std::size_t report = block.find(intro);
  ASSERT_NE(report, std::string::npos) << block;
  into.printed[name] = block.substr(0, report);
  block.erase(0, report);
  const std::size_t at = block.find(") panicked at ");
  ASSERT_NE(at, std::string::npos) << block;
  const std::size_t location_end = block.find(":\n", at);
  ASSERT_NE(location_end, std::string::npos) << block;
  into.locations[name] = block.substr(at + 14, location_end - at - 14);
  std::string message = block.substr(location_end + 2);
  ASSERT_TRUE(message.ends_with("\n\n")) << block;
  message.resize(message.size() - 1);
  const std::size_t note = message.rfind("\nnote: run with `");
  if (note != std::string::npos && message.find('\n', note + 1) == message.size() - 1)
    message.resize(note + 1);
  ASSERT_TRUE(message.ends_with("\n")) << block;
  message.pop_back();
  into.failures[name] = message;
}

SuiteRun parse_report(e2e::ProgramRun run) {
  SuiteRun parsed;
  const std::string& out = run.out;
  for (const std::string& name : all_cases()) {
    const std::string line = "\ntest golden_" + name + " ... ";
    const std::size_t at = out.find(line);
    if (at == std::string::npos) continue;
    parsed.results[name] = out.substr(at + line.size(), out.find('\n', at + 1) - at - line.size());
  }
  // Only the failures section; --show-output puts the passing cases' blocks before it.
  const std::size_t failures_at = out.find("\nfailures:\n");
  for (std::size_t at = failures_at == std::string::npos ? failures_at
                                                         : out.find("\n---- golden_", failures_at);
       at != std::string::npos;) {
    const std::size_t name_at = at + 13;
    const std::size_t name_end = out.find(" stdout ----\n", name_at);
    const std::string name = out.substr(name_at, name_end - name_at);
    const std::size_t block_at = name_end + 13;
    std::size_t next = out.find("\n---- golden_", block_at);
    const std::size_t section_end = out.find("\nfailures:\n", block_at);
    const bool last = next == std::string::npos || section_end < next;
    if (last) next = section_end;
    // A block ends with its own line feed; the last one is followed by the section's.
    parse_failure_block(name, out.substr(block_at, next + (last ? 0 : 1) - block_at), parsed);
    at = next == section_end ? std::string::npos : next;
  }
  parsed.run = std::move(run);
  return parsed;
}

using Env = std::map<std::string, std::optional<std::string>>;

/// The entry for a case, or "<none>".
std::string entry(const std::map<std::string, std::string>& by_case, const std::string& name) {
  const auto it = by_case.find(name);
  return it == by_case.end() ? "<none>" : it->second;
}

/// Runs a build of the suite with a fresh TMPDIR, the given variables and arguments; checks that
/// no sandbox home is left behind.
SuiteRun run_suite(const char* suite, Env env = {}, const std::string& working_directory = {},
                   const Names& args = {}) {
  const platform::TempDir tmp = temp_dir();
  e2e::ProgramOptions options;
  options.env = std::move(env);
  options.env["TMPDIR"] = tmp.path();
  options.working_directory = working_directory;
  SuiteRun parsed = parse_report(e2e::run_program(suite, args, options));
  EXPECT_TRUE(fs::is_empty(tmp.path())) << "a sandbox home was left in " << tmp.path();
  return parsed;
}

/// How long a run of the suite may take in the tests that could hang it (a FIFO golden file):
/// `timeout` ends it (exit status 124), so a hang fails the test instead of blocking CTest.
constexpr const char* suite_time_limit = "120";

/// run_suite within suite_time_limit.
SuiteRun run_suite_limited(const char* suite, Env env, const std::string& working_directory,
                           const Names& args) {
  const platform::TempDir tmp = temp_dir();
  e2e::ProgramOptions options;
  options.env = std::move(env);
  options.env["TMPDIR"] = tmp.path();
  options.working_directory = working_directory;
  Names limited = {"timeout", "--kill-after=10", suite_time_limit, suite};
  limited.insert(limited.end(), args.begin(), args.end());
  SuiteRun parsed = parse_report(e2e::run_program("/usr/bin/env", limited, options));
  EXPECT_NE(parsed.run.exit_status, 124) << "the suite outlived its " << suite_time_limit << "s limit";
  EXPECT_TRUE(fs::is_empty(tmp.path())) << "a sandbox home was left in " << tmp.path();
  return parsed;
}

/// Runs only the nine specified cases, whose failure texts the tests know.
SuiteRun run_specified(const char* suite, Env env = {}, const std::string& working_directory = {}) {
  return run_suite(suite, std::move(env), working_directory, e2e::specified_selection());
}

/// The summary line of a run of `selected` cases of the suite, `failed` of them failing.
std::string summary_line(std::size_t selected, std::size_t failed) {
  return "\ntest result: " + std::string(failed == 0 ? "ok" : "FAILED") + ". " +
         std::to_string(selected - failed) + " passed; " + std::to_string(failed) +
         " failed; 0 ignored; 0 measured; " + std::to_string(all_cases().size() - selected) +
         " filtered out; finished in <time>s\n\n";
}

/// Every case of `selected` passed but those in `failed`, and the summary and exit status
/// agree; `after` is what follows the summary.
void expect_only_failures(const SuiteRun& suite, const std::set<std::string>& failed,
                          const Names& selected = specified_cases, const std::string& after = "") {
  for (const std::string& name : selected)
    EXPECT_EQ(suite.results.count(name) ? suite.results.at(name) : "<not reported>",
              failed.count(name) ? "FAILED" : "ok")
        << name << "\n"
        << suite.run.out;
  EXPECT_EQ(suite.results.size(), selected.size()) << suite.run.out;
  EXPECT_EQ(suite.failures.size(), failed.size()) << suite.run.out;
  EXPECT_TRUE(
      e2e::normalize_report(suite.run.out).ends_with(summary_line(selected.size(), failed.size()) + after))
      << suite.run.out;
  EXPECT_EQ(suite.run.exit_status, failed.empty() ? 0 : 101);
}

// The location of a check is its call in the suite's source.
void expect_location_in_suite(const SuiteRun& suite, const std::string& name, const std::string& call) {
  const std::string source = read_file(std::string(golden_e2e_paths::project) + "/tests/golden_zix.cpp");
  const std::size_t at = source.find(call);
  ASSERT_NE(at, std::string::npos) << call;
  const std::string line =
      std::to_string(std::count(source.begin(), source.begin() + static_cast<long>(at), '\n') + 1);
  EXPECT_EQ(suite.locations.at(name).rfind("tests/golden_zix.cpp:" + line + ":", 0), 0u)
      << suite.locations.at(name) << " is not line " << line << " of the suite";
}

TEST(GoldenSuite, ListsEveryCaseItIsSpecifiedWith) {
  for (const std::string& name : specified_cases)
    EXPECT_NE(std::find(all_cases().begin(), all_cases().end(), name), all_cases().end()) << name;
}

TEST(GoldenSuite, PassesAgainstTheStandInTool) {
  const SuiteRun suite = run_suite(golden_e2e_paths::suite);
  expect_only_failures(suite, {}, all_cases());
  EXPECT_TRUE(suite.run.out.starts_with("\nrunning " + std::to_string(all_cases().size()) + " tests\n"))
      << suite.run.out;
  EXPECT_EQ(suite.run.err, "");
}

TEST(GoldenSuite, PassesWithZixBinaryNamingTheStandIn) {
  const SuiteRun suite = run_suite(golden_e2e_paths::suite, {{"ZIX_BINARY", golden_e2e_paths::stand_in_zix}});
  expect_only_failures(suite, {}, all_cases());
}

// With none of the suite's own variables set, the whole report is the specified one.
TEST(GoldenSuite, PassesOnOneThreadInRegistryOrder) {
  const SuiteRun suite = run_suite(golden_e2e_paths::suite, {{"GOLDEN_THREADS", "1"}});
  expect_only_failures(suite, {}, all_cases());
  std::string expected = "\nrunning " + std::to_string(all_cases().size()) + " tests\n";
  for (const std::string& name : all_cases()) expected += "test golden_" + name + " ... ok\n";
  EXPECT_EQ(e2e::normalize_report(suite.run.out), expected + summary_line(all_cases().size(), 0));
}

TEST(GoldenSuite, ListsItsCasesAndFiltersThemByName) {
  std::string all;
  for (const std::string& name : all_cases()) all += "golden_" + name + ": test\n";
  const std::string count = std::to_string(all_cases().size());
  // A filter matches a part of the name: golden_deliver_no_target too, and any later case
  // whose name begins with golden_deliver.
  std::string delivers;
  std::size_t deliver_count = 0;
  for (const std::string& name : all_cases())
    if (name.starts_with("deliver")) delivers += "golden_" + name + ": test\n", ++deliver_count;
  ASSERT_NE(delivers.find("golden_deliver: test\ngolden_deliver_no_target: test\n"), std::string::npos);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } listings[] = {
      {{"--list"}, all + "\n" + count + " tests, 0 benchmarks\n"},
      {{"--list", "golden_deliver"},
       delivers + "\n" + std::to_string(deliver_count) + " tests, 0 benchmarks\n"},
      {{"--list", "--exact", "golden_deliver"}, "golden_deliver: test\n\n1 test, 0 benchmarks\n"},
  };
  for (const auto& listing : listings) {
    const e2e::ProgramRun run = e2e::run_program(golden_e2e_paths::suite, listing.args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, listing.out);
  }
}

// The stand-in keeps real listener state under VDQ_HOME.
TEST(StandInZix, KeepsListenersAcrossCalls) {
  const platform::TempDir home = temp_dir();
  const auto zix = [&](std::vector<std::string> args, const std::string& input = {}) {
    e2e::ProgramOptions options;
    options.env = {{"HOME", home.path()}, {"VDQ_HOME", home.path() + "/.vdq"}};
    options.stdin_text = input;
    return e2e::run_program(golden_e2e_paths::stand_in_zix, args, options);
  };
  const struct Step {
    std::vector<std::string> args;
    std::string input;
    int exit_status;
    std::string out;
    std::string err;
  } steps[] = {
      {{"list"}, "", 0, "", "No online listeners. Pass --all to include offline.\n"},
      {{"deliver", "a", "me"}, "early\n", 1, "", "NO_PERCH:a\n"},
      {{"setup", "a"}, "", 0, "", "READY:a\n"},
      {{"setup", "b"}, "", 0, "", "READY:b\n"},
      {{"deliver", "a", "me"}, "hello world\nsecond line\n", 0, "", "SENT:a\n"},
      {{"list"}, "", 0, "a\nb\n", ""},
      {{"stop", "a"}, "", 0, "", "STOPPED:a\n"},
      {{"deliver", "a", "me"}, "late\n", 1, "", "NO_PERCH:a\n"},
      {{"list"}, "", 0, "b\n", ""},
      {{"list", "--all"}, "", 0, "a (offline)\nb\n", ""},
      {{"session-resume"}, "", 0, "", "READY:a\n"},
      {{"stop", "--all"}, "", 0, "", "STOPPED:a\nSTOPPED:b\nstopped 2 listeners\n"},
      {{"cleanup-session"}, "", 0, "", "cleaned up 2 offline listeners\n"},
      {{"list", "--all"}, "", 0, "", "No listeners.\n"},
  };
  for (const Step& step : steps) {
    std::string command;
    for (const auto& arg : step.args) command += arg + " ";
    SCOPED_TRACE(command);
    const e2e::ProgramRun run = zix(step.args, step.input);
    EXPECT_EQ(run.exit_status, step.exit_status);
    EXPECT_EQ(run.out, step.out);
    EXPECT_EQ(run.err, step.err);
    if (command == "deliver a me " && step.exit_status == 0) {
      EXPECT_EQ(read_file(home.path() + "/.vdq/zixery/a/inbox"), "me: hello world\n");
    }
  }
}

TEST(StandInZix, RejectsWhatItDoesNotKnowWithUsage) {
  const platform::TempDir home = temp_dir();
  e2e::ProgramOptions options;
  options.env = {{"HOME", home.path()}, {"VDQ_HOME", home.path() + "/.vdq"}};
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"foobar"}, {"setup"}, {"stop", "a", "b"}}) {
    const e2e::ProgramRun run = e2e::run_program(golden_e2e_paths::stand_in_zix, args, options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find("\nUsage: zix <command> [arguments]\n"), std::string::npos) << run.err;
  }
  EXPECT_NE(e2e::run_program(golden_e2e_paths::stand_in_zix, {"foobar"}, options)
                .err.find("unknown command 'foobar'"),
            std::string::npos);
}

// One misbehaviour of the tool in the direct runs, and the failure it must produce.
struct Misbehaviour {
  const char* what;
  const char* prelude;  ///< bash run before handing over to the stand-in
  const char* failing_case;
  std::string message;
  const char* check_call;  ///< the call in the suite whose location the failure carries
  std::string printed;     ///< what the case prints before its failure report
};

const Misbehaviour misbehaviours[] = {
    {"exit code differs", R"([ "$1 $2" = "setup testid" ] && { echo READY:testid >&2; exit 3; })", "setup",
     "assertion `left == right` failed: exit code mismatch for setup\n  left: 3\n right: 0",
     "check_exit_code(\"setup\"", "standard error of the tool:\nREADY:testid\n"},
    {"killed by a signal", R"([ "$1 $2" = "setup testid" ] && kill -KILL $$)", "setup",
     "assertion `left == right` failed: exit code mismatch for setup\n  left: -1\n right: 0",
     "check_exit_code(\"setup\"",
     "the run was ended by signal 9 (SIGKILL)\nstandard error of the tool: empty\n"},
    {"output with CRLF",
     R"([ "$1" = list ] && { printf 'a\r\n'; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; })",
     "list_empty", "assertion `left == right` failed\n  left: [97, 13, 10]\n right: []",
     "check_output(\"list_empty\"",
     "standard output differs from the golden file:\n--- tests/golden/zix/list_empty.stdout (golden)\n"
     "+++ standard output of the tool (actual)\n@@ -0,0 +1 @@\n+a\\r\n"},
    {"list without the hint", R"([ "$1" = list ] && { echo 'nobody here' >&2; exit 0; })", "list_empty",
     "list_empty stderr should contain the LIST-05 hint, got: nobody here\n", "\"No online listeners.", ""},
    {"usage without the command", R"([ "$1" = foobar ] && { echo 'Usage: zix <command>' >&2; exit 2; })",
     "unknown_cmd", "unknown_cmd stderr should mention 'foobar', got: Usage: zix <command>\n",
     "\"foobar\", \"unknown_cmd", ""},
    {"command without usage", R"([ "$1" = foobar ] && { echo "zix: what is 'foobar'?" >&2; exit 2; })",
     "unknown_cmd", "unknown_cmd stderr should contain 'Usage:', got: zix: what is 'foobar'?\n",
     "\"Usage:\", \"unknown_cmd", ""},
    {"stop without its token",
     R"([ "$1 $2" = "stop nosuchid" ] && { echo 'stopped: nosuchid' >&2; exit 0; })", "stop_nonexistent",
     "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: stopped: nosuchid\n",
     "\"STOPPED:nosuchid\",", ""},
    {"token in other letter case", R"([ "$1 $2" = "setup testid" ] && { echo ready:testid >&2; exit 0; })",
     "setup", "setup stderr should contain 'READY:testid', got: ready:testid\n", "\"READY:testid\", \"setup",
     ""},
    {"token with a blank", R"([ "$1 $2" = "setup testid" ] && { echo 'READY: testid' >&2; exit 0; })",
     "setup", "setup stderr should contain 'READY:testid', got: READY: testid\n", "\"READY:testid\", \"setup",
     ""},
    {"token split by invalid UTF-8",
     R"([ "$1 $2" = "setup testid" ] && { printf 'READY:\xfftestid\xe2\x82\n' >&2; exit 0; })", "setup",
     "setup stderr should contain 'READY:testid', got: READY:\uFFFDtestid\uFFFD\n",
     "\"READY:testid\", \"setup", ""},
    {"no ready marker", R"([ "$1 $2" = "setup testid" ] && { echo READY:testid >&2; exit 0; })", "setup",
     "assertion failed: platform::path_exists(home.join(\".vdq/zixery/testid/ready\"))", "GOLDEN_ASSERT(",
     ""},
};

TEST(GoldenSuite, EachMisbehaviourFailsItsCaseWithTheExactText) {
  const platform::TempDir tools = temp_dir();
  for (const Misbehaviour& m : misbehaviours) {
    SCOPED_TRACE(m.what);
    const std::string tool = tools.path() + "/zix";
    write_file(tool, tool_script(m.prelude), 0755);
    const SuiteRun suite = run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tool}});
    expect_only_failures(suite, {m.failing_case});
    ASSERT_EQ(suite.failures.count(m.failing_case), 1u) << suite.run.out;
    EXPECT_EQ(suite.failures.at(m.failing_case), m.message);
    EXPECT_EQ(suite.printed.at(m.failing_case), m.printed);
    expect_location_in_suite(suite, m.failing_case, m.check_call);
  }
}

// Only the last lines of a long standard error are shown, with the count of all of them.
TEST(GoldenSuite, AnExitCodeFailureShowsTheEndOfALongStandardError) {
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(
      tool,
      tool_script(R"([ "$1" = stop ] && [ "$2" = --all ] && { seq 1 100 >&2; printf 'last' >&2; exit 7; })"),
      0755);
  const SuiteRun suite = run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tool}});
  expect_only_failures(suite, {"stop_all"});
  std::string tail;
  for (int i = 62; i <= 100; ++i) tail += std::to_string(i) + "\n";
  EXPECT_EQ(suite.printed.at("stop_all"),
            "standard error of the tool (last 40 of 101 lines):\n" + tail + "last\n");
}

// What the tool writes is shown, never obeyed: a window-title change, a clipboard write and
// cursor movement on its standard error reach the report escaped, in the standard-error block
// of an exit-code failure and in a token check's message alike.
TEST(GoldenSuite, ControlSequencesOfTheToolNeverReachTheReportRaw) {
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool, tool_script(R"(esc=$'\e]0;pwned\a\e]52;c;aGk=\a\e[2J\e[H\e[5A'
printf '%s' "$esc" >&2
[ "$1 $2" = "setup testid" ] && { printf 'READY:testid\r\n' >&2; exit 3; }
[ "$1" = foobar ] && { printf 'Usage:\tzix\n' >&2; exit 2; })"),
             0755);
  const SuiteRun suite = run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tool}});
  expect_only_failures(suite, {"setup", "unknown_cmd"});
  EXPECT_EQ(suite.run.out.find('\x1B'), std::string::npos) << suite.run.out;
  EXPECT_EQ(suite.run.out.find('\a'), std::string::npos) << suite.run.out;
  const std::string shown = "\\x1B]0;pwned\\x07\\x1B]52;c;aGk=\\x07\\x1B[2J\\x1B[H\\x1B[5A";
  EXPECT_EQ(entry(suite.printed, "setup"), "standard error of the tool:\n" + shown + "READY:testid\\r\n");
  EXPECT_EQ(entry(suite.failures, "unknown_cmd"),
            "unknown_cmd stderr should mention 'foobar', got: " + shown + "Usage:\tzix\n");
}

// A bidirectional control (U+202E turns the rest of its line around, U+2067 and U+061C start
// right-to-left runs) reaches the report escaped: in the standard-error block of an exit-code
// failure, in a token check's message and in the diff of standard output.
TEST(GoldenSuite, BidirectionalControlsOfTheToolNeverReachTheReportRaw) {
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  // Octal escapes, whatever the locale: U+202E is E2 80 AE, U+2067 E2 81 A7, U+061C D8 9C.
  write_file(tool, tool_script(R"(
[ "$1 $2" = "setup testid" ] && { printf 'READY:testid \342\200\256exe.txt\n' >&2; exit 3; }
[ "$1" = foobar ] && { printf '\342\201\247Usage: zix \330\234\n' >&2; exit 2; }
[ "$1" = list ] && { printf 'a\342\200\256b\n'; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; })"),
             0755);
  const SuiteRun suite = run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tool}});
  expect_only_failures(suite, {"setup", "unknown_cmd", "list_empty"});
  for (const char* raw : {"\u202E", "\u2067", "\u061C"}) {
    EXPECT_EQ(suite.run.out.find(raw), std::string::npos) << suite.run.out;
    EXPECT_EQ(suite.run.err.find(raw), std::string::npos) << suite.run.err;
  }
  EXPECT_EQ(entry(suite.printed, "setup"), "standard error of the tool:\nREADY:testid \\u{202E}exe.txt\n");
  EXPECT_EQ(entry(suite.failures, "unknown_cmd"),
            "unknown_cmd stderr should mention 'foobar', got: \\u{2067}Usage: zix \\u{061C}\n");
  EXPECT_EQ(entry(suite.printed, "list_empty"),
            "standard output differs from the golden file:\n--- tests/golden/zix/list_empty.stdout (golden)\n"
            "+++ standard output of the tool (actual)\n@@ -0,0 +1 @@\n+a\\u{202E}b\n");
}

// A flood on standard error keeps the report small: the shown text keeps its start and end and
// says how much it left out, while the token search still sees all of it.
TEST(GoldenSuite, AFloodOnStandardErrorKeepsTheReportSmall) {
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool, tool_script(R"(flood() { printf 'first '; head -c 10000000 /dev/zero | tr '\0' x; printf ' last\n'; }
[ "$1 $2" = "stop --all" ] && { flood >&2; exit 7; }
[ "$1 $2" = "stop nosuchid" ] && { flood >&2; exit 0; }
[ "$1 $2" = "setup testid" ] && { flood >&2; echo READY:testid >&2; mkdir -p "$VDQ_HOME/zixery/testid/ready"; exit 0; })"),
             0755);
  const SuiteRun suite = run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tool}});
  expect_only_failures(suite, {"stop_all", "stop_nonexistent"});
  EXPECT_LT(suite.run.out.size(), 200'000u);
  const std::string printed = entry(suite.printed, "stop_all");
  EXPECT_TRUE(printed.starts_with("standard error of the tool:\nfirst xxx")) << printed.substr(0, 100);
  EXPECT_TRUE(printed.ends_with("xxx last\n")) << printed.substr(printed.size() - 100);
  // 10,000,012 bytes written, 64 KiB shown.
  EXPECT_NE(printed.find("x[... 9934476 bytes left out ...]x"), std::string::npos);
  const std::string message = entry(suite.failures, "stop_nonexistent");
  EXPECT_TRUE(message.starts_with("stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: first xxx"))
      << message.substr(0, 100);
  EXPECT_TRUE(message.ends_with("xxx last\n")) << message.substr(message.size() - 100);
  EXPECT_NE(message.find("x[... 9934476 bytes left out ...]x"), std::string::npos);
}

TEST(GoldenSuite, AReadyMarkerThatIsADirectoryCounts) {
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(
      tool,
      tool_script(
          R"([ "$1 $2" = "setup testid" ] && { mkdir -p "$VDQ_HOME/zixery/$2/ready"; echo "READY:$2" >&2; exit 0; })"),
      0755);
  expect_only_failures(run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tool}}), {});
}

// ZIX_BINARY judges the piped runs as well: a build whose deliver is broken fails both cases.
TEST(GoldenSuite, ZixBinaryJudgesThePipedRunsToo) {
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool, tool_script(R"([ "$1" = deliver ] && { echo 'zix: deliver is broken' >&2; exit 4; })"),
             0755);
  const SuiteRun suite = run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tool}});
  expect_only_failures(suite, {"deliver", "deliver_no_target"});
  EXPECT_EQ(suite.failures.at("deliver"),
            "assertion `left == right` failed: exit code mismatch for deliver\n  left: 4\n right: 0");
  EXPECT_EQ(
      suite.failures.at("deliver_no_target"),
      "assertion `left == right` failed: exit code mismatch for deliver_no_target\n  left: 4\n right: 1");
  for (const char* name : {"deliver", "deliver_no_target"})
    EXPECT_EQ(suite.printed.at(name), "standard error of the tool:\nzix: deliver is broken\n") << name;
  expect_location_in_suite(suite, "deliver", "check_exit_code(\"deliver\"");
}

// The first run of each specified case: its arguments, and the message that names the run when
// it cannot run to its end.
struct FirstRun {
  std::string args;
  std::string run_message;
};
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

// The direct runs fail to start; the piped runs start bash, which cannot start the tool either
// and exits with `bash_code`.
void expect_start_failures(const SuiteRun& suite, const std::string& error, int bash_code) {
  expect_only_failures(suite, {specified_cases.begin(), specified_cases.end()});
  for (const auto& [name, run] : first_runs) {
    if (name == "deliver_no_target") continue;
    EXPECT_EQ(suite.failures.count(name) ? suite.failures.at(name) : "", run.run_message + ": " + error)
        << name;
  }
  EXPECT_EQ(suite.failures.count("deliver_no_target") ? suite.failures.at("deliver_no_target") : "",
            "assertion `left == right` failed: exit code mismatch for deliver_no_target\n  left: " +
                std::to_string(bash_code) + "\n right: 1");
  const std::string meaning = bash_code == 127
                                  ? "bash's exit code 127: the command was not found\n"
                                  : "bash's exit code 126: the command was found but could not be run\n";
  EXPECT_TRUE(
      entry(suite.printed, "deliver_no_target").starts_with(meaning + "standard error of the tool:\nbash: "))
      << entry(suite.printed, "deliver_no_target");
}

TEST(GoldenSuite, AToolThatCannotStartFailsEveryCase) {
  const platform::TempDir tools = temp_dir();
  expect_start_failures(run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tools.path() + "/missing"}}),
                        not_found, 127);
  expect_start_failures(run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", ""}}), not_found, 127);
  write_file(tools.path() + "/not-executable", tool_script(""), 0644);
  expect_start_failures(
      run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tools.path() + "/not-executable"}}),
      "PermissionDenied (os error 13): Permission denied", 126);
}

// A path is bytes here: a ZIX_BINARY that is not UTF-8 names the tool that every run starts,
// never the default build.
TEST(GoldenSuite, AZixBinaryThatIsNotUnicodeNamesTheToolThatRuns) {
  const platform::TempDir tools = temp_dir();
  const std::string dir = tools.path() + "/build \xff";
  fs::create_directories(dir);
  write_file(dir + "/good", tool_script(""), 0755);
  expect_only_failures(run_suite(golden_e2e_paths::suite, {{"ZIX_BINARY", dir + "/good"}}), {}, all_cases());

  // A build that kills itself on every command fails every case.
  write_file(dir + "/killed", tool_script("kill -KILL $$"), 0755);
  const SuiteRun killed = run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", dir + "/killed"}});
  expect_only_failures(killed, {specified_cases.begin(), specified_cases.end()});
  for (const std::string& name : specified_cases) {
    const bool piped = name.starts_with("deliver");
    EXPECT_TRUE(entry(killed.failures, name)
                    .starts_with("assertion `left == right` failed: exit code mismatch for " + name +
                                 "\n  left: " + (piped ? "137" : "-1") + "\n"))
        << entry(killed.failures, name);
    EXPECT_TRUE(entry(killed.printed, name)
                    .starts_with(piped ? "bash's exit code 137: the tool was ended by signal 9 (SIGKILL)\n"
                                       : "the run was ended by signal 9 (SIGKILL)\n"))
        << name << ": " << entry(killed.printed, name);
  }

  expect_start_failures(run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", dir + "/missing"}}), not_found,
                        127);
}

// With GOLDEN_TOOL_TIMEOUT, a tool that never ends fails each case at the limit, the direct and
// the piped runs alike, with what it wrote until then; the report is complete and nothing is
// left: no home, no tool, no child of one.
TEST(GoldenSuite, AToolThatNeverEndsFailsEachCaseAtTheTimeLimit) {
  const platform::TempDir tools = temp_dir();
  const std::string pids = tools.path() + "/pids";
  // The child would hold the tool's outputs open if only the tool were ended.
  write_file(tools.path() + "/zix",
             "#!/bin/bash\nsleep 1000 &\necho \"$$ $!\" >> '" + pids +
                 "'\necho \"started $*\"\necho waiting >&2\nwait\n",
             0755);
  const auto started = std::chrono::steady_clock::now();
  const SuiteRun suite =
      run_specified(golden_e2e_paths::suite, {{"ZIX_BINARY", tools.path() + "/zix"},
                                              {"GOLDEN_TOOL_TIMEOUT", "1.50"},
                                              {"GOLDEN_THREADS", std::to_string(specified_cases.size())},
                                              {"XML_OUTPUT_FILE", tools.path() + "/junit.xml"}});
  const auto took = std::chrono::steady_clock::now() - started;

  expect_only_failures(suite, {specified_cases.begin(), specified_cases.end()});
  for (const auto& [name, run] : first_runs) {
    EXPECT_EQ(entry(suite.failures, name), run.run_message + ": the tool timed out after 1.5s");
    EXPECT_EQ(entry(suite.printed, name),
              "the run outlived GOLDEN_TOOL_TIMEOUT (1.5s) and was ended with everything it started\n"
              "standard output of the tool until then:\nstarted " +
                  run.args + "\nstandard error of the tool until then:\nwaiting\n");
  }
  expect_location_in_suite(suite, "list_empty", "run_or_fail(zix_command(home).arg(\"list\")");
  const std::string junit = read_file(tools.path() + "/junit.xml");
  std::size_t junit_failures = 0;
  for (std::size_t at = junit.find("<failure"); at != std::string::npos; at = junit.find("<failure", at + 1))
    ++junit_failures;
  EXPECT_EQ(junit_failures, specified_cases.size()) << junit;

  // Every selected case at once, each ended at its first run. Without the limit the run never ends;
  // the upper bound only leaves room for a loaded machine.
  EXPECT_GE(took, std::chrono::milliseconds(1500));
  EXPECT_LT(took, std::chrono::seconds(30));

  std::ifstream pid_lines(pids);
  std::vector<pid_t> tool_pids;
  for (long pid = 0; pid_lines >> pid;) tool_pids.push_back(static_cast<pid_t>(pid));
  EXPECT_EQ(tool_pids.size(), 2 * specified_cases.size());
  for (pid_t pid : tool_pids) {
    // A killed child of a tool is reaped by whoever inherits it: give that a moment.
    for (int i = 0; i < 400 && is_running(pid); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(is_running(pid)) << "process " << pid << " still runs";
    if (is_running(pid)) ::kill(pid, SIGKILL);
  }
}

// A limit the tool stays within changes nothing.
TEST(GoldenSuite, PassesWithAToolTimeoutItStaysWithin) {
  const SuiteRun suite = run_suite(golden_e2e_paths::suite, {{"GOLDEN_TOOL_TIMEOUT", "600"}});
  expect_only_failures(suite, {}, all_cases());
  EXPECT_EQ(suite.run.err, "");
}

// A malformed limit stops the runner before any case, like the runner's own variables; only a
// run reads it, so a listing still works.
TEST(GoldenSuite, AMalformedToolTimeoutStopsTheRunBeforeAnyCase) {
  const platform::TempDir tools = temp_dir();
  const std::string calls = tools.path() + "/calls";
  write_file(tools.path() + "/zix", tool_script("echo \"$*\" >> '" + calls + "'"), 0755);
  const std::string form = "should be a number of seconds such as 2 or 0.5 (unset it for no limit).";
  const struct {
    std::string value;
    std::string message;
  } table[] = {
      {"", "GOLDEN_TOOL_TIMEOUT is ``, " + form},
      {"soon", "GOLDEN_TOOL_TIMEOUT is `soon`, " + form},
      {"-1", "GOLDEN_TOOL_TIMEOUT is `-1`, " + form},
      {"inf", "GOLDEN_TOOL_TIMEOUT is `inf`, " + form},
      {"2s", "GOLDEN_TOOL_TIMEOUT is `2s`, " + form},
      {"0", "GOLDEN_TOOL_TIMEOUT is `0`, should be more than 0 seconds (unset it for no limit)."},
      {"86401", "GOLDEN_TOOL_TIMEOUT is `86401`, should be at most 86400 seconds (unset it for no limit)."},
      {"\xff", "GOLDEN_TOOL_TIMEOUT is not valid UTF-8, " + form},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.value);
    const SuiteRun suite = run_suite(
        golden_e2e_paths::suite, {{"ZIX_BINARY", tools.path() + "/zix"}, {"GOLDEN_TOOL_TIMEOUT", row.value}});
    EXPECT_EQ(suite.run.exit_status, 101);
    EXPECT_EQ(suite.run.out, "");
    EXPECT_NE(suite.run.err.find("\nthread 'main' ("), std::string::npos) << suite.run.err;
    EXPECT_NE(suite.run.err.find(") panicked at tests/golden_zix.cpp:"), std::string::npos) << suite.run.err;
    EXPECT_NE(suite.run.err.find(":\n" + row.message + "\n"), std::string::npos) << suite.run.err;
    EXPECT_FALSE(platform::path_exists(calls)) << "a case ran";
  }
  e2e::ProgramOptions options;
  options.env["GOLDEN_TOOL_TIMEOUT"] = "soon";
  const e2e::ProgramRun listing = e2e::run_program(golden_e2e_paths::suite, {"--list"}, options);
  EXPECT_EQ(listing.exit_status, 0) << listing.err;
}

// The suite built against the fixture project directory.
class RelocatedSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(root_);
    fs::create_directories(golden_dir_);
    fs::create_directories(root_ + "/target/debug");
    for (const auto& entry :
         fs::directory_iterator(std::string(golden_e2e_paths::project) + "/tests/golden/zix"))
      fs::copy_file(entry.path(), golden_dir_ + "/" + entry.path().filename().string());
    fs::copy_file(golden_e2e_paths::stand_in_zix, default_tool_);
  }
  void TearDown() override { fs::remove_all(root_); }

  /// Replaces the default build with a script.
  void set_default_tool(const std::string& prelude) {
    fs::remove(default_tool_);
    write_file(default_tool_, tool_script(prelude), 0755);
  }
  /// Runs the nine specified cases.
  SuiteRun run(Env env = {}, Names args = e2e::specified_selection()) {
    env["GOLDEN_E2E_LOG"] = log_dir_.path();
    return run_suite(golden_e2e_paths::relocated_suite, std::move(env), working_dir_.path(), args);
  }
  /// Runs the nine specified cases within suite_time_limit.
  SuiteRun run_limited(Env env = {}, Names args = e2e::specified_selection()) {
    env["GOLDEN_E2E_LOG"] = log_dir_.path();
    return run_suite_limited(golden_e2e_paths::relocated_suite, std::move(env), working_dir_.path(), args);
  }
  /// The names in the golden directory that are temporaries of a replacement.
  Names temporaries() {
    Names found;
    for (const auto& entry : fs::directory_iterator(golden_dir_))
      if (entry.path().filename().string().find(".golden-tmp-") != std::string::npos)
        found.push_back(entry.path().filename().string());
    return found;
  }
  std::string golden(const std::string& file) { return read_file(golden_dir_ + "/" + file); }
  std::string log() {
    const std::string path = log_dir_.path() + "/calls";
    return platform::path_exists(path) ? read_file(path) : "";
  }

  const std::string root_ = golden_e2e_paths::relocated_project;
  const std::string golden_dir_ = root_ + "/tests/golden/zix";
  const std::string default_tool_ = root_ + "/target/debug/zix.exe";
  const platform::TempDir log_dir_ = temp_dir();
  const platform::TempDir working_dir_ = temp_dir();

  /// The tool logged both piped runs, with their lines, and deliver's clean-up after its run.
  void expect_deliver_calls_logged();
};

// Logs each call and what the piped runs received, then behaves like the stand-in.
constexpr const char* logging_prelude = R"(
if [ "$1" = deliver ]; then
  IFS= read -r line
  echo "$* <$line>" >> "$GOLDEN_E2E_LOG/calls"
  exec "$0" deliver-line "$2" "$3" <<< "$line"
fi
if [ "$1" = deliver-line ]; then set -- deliver "$2" "$3"; else echo "$*" >> "$GOLDEN_E2E_LOG/calls"; fi
)";

TEST_F(RelocatedSuite, AProjectDirectoryWithShellSyntaxIsNeitherSplitNorRun) {
  set_default_tool(logging_prelude);
  const SuiteRun suite = run();
  expect_only_failures(suite, {});
  EXPECT_FALSE(platform::path_exists(working_dir_.path() + "/INJECTED"));
  expect_deliver_calls_logged();
}

// ZIX_BINARY reaches the piped runs as one shell word too.
TEST_F(RelocatedSuite, AZixBinaryWithShellSyntaxIsNeitherSplitNorRun) {
  const std::string other_build = root_ + "/other build 'x' $(touch INJECTED) ; `touch INJECTED`";
  fs::create_directories(other_build);
  write_file(other_build + "/zix", tool_script(logging_prelude), 0755);
  fs::remove(default_tool_);
  const SuiteRun suite = run({{"ZIX_BINARY", other_build + "/zix"}});
  expect_only_failures(suite, {});
  EXPECT_FALSE(platform::path_exists(working_dir_.path() + "/INJECTED"));
  expect_deliver_calls_logged();
}

void RelocatedSuite::expect_deliver_calls_logged() {
  const std::string calls = log();
  EXPECT_NE(calls.find("deliver recvr senderid <hello world>\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("deliver nosuchid fromid <msg>\n"), std::string::npos) << calls;
  // The clean-up run of deliver follows its judged run (other cases' calls may come between).
  const std::size_t judged = calls.find("deliver recvr senderid <hello world>\n");
  const std::size_t clean_up = calls.find("\nstop recvr\n");
  EXPECT_TRUE(judged != std::string::npos && clean_up != std::string::npos && judged < clean_up) << calls;
}

TEST_F(RelocatedSuite, TheSettingsFileIsValidJsonNamingTheDefaultBuild) {
  SKIP_WITHOUT_PROGRAM("python3", "python3");
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(
      tool,
      tool_script(
          R"([ "$1 $2" = "setup testid" ] && cp "$HOME/.claude/settings.json" "$GOLDEN_E2E_LOG/settings.json")"),
      0755);
  expect_only_failures(run({{"ZIX_BINARY", tool}}), {});
  const std::string settings = read_file(log_dir_.path() + "/settings.json");
  std::string escaped;
  for (const char c : default_tool_) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  EXPECT_EQ(settings,
            "{\"env\":{\"ZIX\":\"" + escaped + "\",\"LIVE\":\"" + escaped + " live\"},\"hooks\":{}}");
  // An independent JSON reader gets the path back unchanged.
  const e2e::ProgramRun json =
      e2e::run_program("/usr/bin/env", {"python3", "-c",
                                        "import json,sys; d=json.load(open(sys.argv[1])); "
                                        "sys.stdout.write(d['env']['ZIX'] + '|' + d['env']['LIVE'])",
                                        log_dir_.path() + "/settings.json"});
  EXPECT_EQ(json.out, default_tool_ + "|" + default_tool_ + " live") << json.err;
}

TEST_F(RelocatedSuite, PipedRunsAreJudgedByTheirTokens) {
  // deliver succeeds for recvr, fails for anyone else, and never says the expected words.
  set_default_tool(logging_prelude + std::string(R"(
[ "$1" = deliver ] && { echo nope >&2; [ "$2" = recvr ]; exit $?; })"));
  const SuiteRun suite = run();
  expect_only_failures(suite, {"deliver", "deliver_no_target"});
  EXPECT_EQ(suite.failures.at("deliver"), "deliver stderr should contain 'SENT:recvr', got: nope\n");
  EXPECT_EQ(suite.failures.at("deliver_no_target"),
            "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: nope\n");
  // A failed check leaves out deliver's clean-up run.
  const std::string calls = log();
  EXPECT_NE(calls.find("setup recvr\n"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("stop recvr"), std::string::npos) << calls;
}

// With ZIX_BINARY set, the default build is not needed by any run.
TEST_F(RelocatedSuite, ZixBinaryReplacesAMissingDefaultBuildInEveryRun) {
  fs::remove(default_tool_);
  expect_only_failures(run({{"ZIX_BINARY", golden_e2e_paths::stand_in_zix}}), {});
}

TEST_F(RelocatedSuite, AMissingDefaultBuildFailsThePipedRunsOnBashsExitCode) {
  fs::remove(default_tool_);
  expect_start_failures(run(), not_found, 127);
}

TEST_F(RelocatedSuite, AMissingGoldenDirectoryFailsEveryCaseAfterItsRun) {
  set_default_tool(logging_prelude);
  fs::remove_all(golden_dir_);
  const SuiteRun suite = run();
  expect_only_failures(suite, {specified_cases.begin(), specified_cases.end()});
  for (const std::string& name : specified_cases)
    EXPECT_EQ(suite.failures.at(name), "Failed to read " + golden_dir_ + "/" + name +
                                           ".exitcode: No such file or directory (os error 2)");
  // Each tool run happened before its golden file was looked for.
  EXPECT_NE(log().find("setup testid\n"), std::string::npos);
}

TEST_F(RelocatedSuite, EachBadExitCodeFileFailsWithItsReason) {
  write_file(golden_dir_ + "/setup.exitcode", "1.0\n");
  write_file(golden_dir_ + "/list_empty.exitcode", " \r\n");
  write_file(golden_dir_ + "/stop_all.exitcode", "2147483648\n");
  write_file(golden_dir_ + "/unknown_cmd.exitcode", "-2147483649");
  write_file(golden_dir_ + "/cleanup_session_empty.exitcode", "0\xff\n");
  write_file(golden_dir_ + "/session_resume_empty.exitcode", "-1\n");
  // Accepted forms of the same values.
  write_file(golden_dir_ + "/deliver.exitcode", "0\r\n");
  write_file(golden_dir_ + "/stop_nonexistent.exitcode", " +0 ");
  write_file(golden_dir_ + "/list_empty.stdout", "x\r\n");
  const SuiteRun suite = run();
  expect_only_failures(suite, {"setup", "list_empty", "stop_all", "unknown_cmd", "cleanup_session_empty",
                               "session_resume_empty"});
  EXPECT_EQ(suite.failures.at("setup"), "unexpected error result: integer parse error (kind: invalid digit)");
  EXPECT_EQ(suite.failures.at("list_empty"), "unexpected error result: integer parse error (kind: empty)");
  EXPECT_EQ(suite.failures.at("stop_all"),
            "unexpected error result: integer parse error (kind: positive overflow)");
  EXPECT_EQ(suite.failures.at("unknown_cmd"),
            "unexpected error result: integer parse error (kind: negative overflow)");
  EXPECT_EQ(suite.failures.at("cleanup_session_empty"),
            "Failed to read " + golden_dir_ +
                "/cleanup_session_empty.exitcode: stream did not contain valid UTF-8");
  EXPECT_EQ(
      suite.failures.at("session_resume_empty"),
      "assertion `left == right` failed: exit code mismatch for session_resume_empty\n  left: 0\n right: -1");
}

TEST_F(RelocatedSuite, OutputIsComparedWithoutNormalisingLineEnds) {
  write_file(golden_dir_ + "/list_empty.stdout", "x\r\n");
  const SuiteRun suite = run();
  expect_only_failures(suite, {"list_empty"});
  EXPECT_EQ(suite.failures.at("list_empty"),
            "assertion `left == right` failed\n  left: []\n right: [120, 13, 10]");
}

// A changed `list` output fails with a diff that names the golden file within the project.
TEST_F(RelocatedSuite, AChangedOutputFailsWithADiffFromTheGoldenFile) {
  write_file(golden_dir_ + "/list_empty.stdout", "alpha\nbeta\ngamma\n");
  set_default_tool(
      R"([ "$1" = list ] && { printf 'alpha\nBETA\ngamma'; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; })");
  const SuiteRun suite = run();
  expect_only_failures(suite, {"list_empty"});
  EXPECT_EQ(suite.failures.at("list_empty"),
            "assertion `left == right` failed\n  left: [97, 108, 112, 104, 97, 10, 66, 69, 84, 65, 10, 103, "
            "97, 109, "
            "109, 97]\n right: [97, 108, 112, 104, 97, 10, 98, 101, 116, 97, 10, 103, 97, 109, 109, 97, 10]");
  EXPECT_EQ(suite.printed.at("list_empty"),
            "standard output differs from the golden file:\n"
            "--- tests/golden/zix/list_empty.stdout (golden)\n"
            "+++ standard output of the tool (actual)\n"
            "@@ -1,3 +1,3 @@\n"
            " alpha\n"
            "-beta\n"
            "-gamma\n"
            "+BETA\n"
            "+gamma\n"
            "\\ No newline at end of file\n");
}

// A tool whose `list` prints something, whose `setup` exits 3, and whose exit codes are
// otherwise the stand-in's.
constexpr const char* changed_tool_prelude = R"(
[ "$1" = list ] && { echo alpha; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; }
[ "$1 $2" = "setup testid" ] && { mkdir -p "$VDQ_HOME/zixery/testid"; : > "$VDQ_HOME/zixery/testid/ready"; echo READY:testid >&2; exit 3; }
)";

// GOLDEN_UPDATE accepts the changed behaviour in one run; the next run judges against it.
TEST_F(RelocatedSuite, UpdateModeRewritesTheGoldenFilesThatDifferAndCountsThem) {
  set_default_tool(changed_tool_prelude);
  fs::remove(golden_dir_ + "/stop_all.exitcode");
  const std::string unchanged = golden("unknown_cmd.exitcode");

  const SuiteRun judged = run();
  expect_only_failures(judged, {"list_empty", "setup", "stop_all"});
  EXPECT_TRUE(judged.printed.at("list_empty")
                  .starts_with("standard output differs from the golden file:\n--- "
                               "tests/golden/zix/list_empty.stdout (golden)\n"));

  const SuiteRun updated = run({{"GOLDEN_UPDATE", "1"}});
  expect_only_failures(updated, {}, specified_cases, "golden files written: 3 (review them with git diff)\n");
  EXPECT_EQ(golden("list_empty.stdout"), "alpha\n");
  EXPECT_EQ(golden("setup.exitcode"), "3\n");
  EXPECT_EQ(golden("stop_all.exitcode"), "0\n");
  EXPECT_EQ(golden("unknown_cmd.exitcode"), unchanged);
  EXPECT_EQ(updated.run.err, "");

  expect_only_failures(run(), {});
  // Nothing differs any more, and the count says so.
  expect_only_failures(run({{"GOLDEN_UPDATE", "yes"}}), {}, specified_cases, "golden files written: 0\n");
  // "0" and an empty value mean no update, like an unset variable.
  write_file(golden_dir_ + "/setup.exitcode", "0\n");
  for (const char* off : {"0", ""}) {
    expect_only_failures(run({{"GOLDEN_UPDATE", off}}), {"setup"});
    EXPECT_EQ(golden("setup.exitcode"), "0\n");
  }
  // The file written is named in the case's output, which --show-output shows for a passing case.
  const SuiteRun shown = run({{"GOLDEN_UPDATE", "1"}}, {"--show-output", "--exact", "golden_setup"});
  EXPECT_NE(shown.run.out.find(
                "\n---- golden_setup stdout ----\ngolden file written: tests/golden/zix/setup.exitcode\n"),
            std::string::npos)
      << shown.run.out;
  EXPECT_EQ(golden("setup.exitcode"), "3\n");
}

// What the tool prints that would read as a placeholder is written escaped: the updated golden
// file accepts that output and no other.
TEST_F(RelocatedSuite, AnUpdateNeverWidensWhatTheGoldenFileAccepts) {
  const auto lists = [](const std::string& lines) {
    return "[ \"$1\" = list ] && { printf '" + lines +
           "'; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; }";
  };
  set_default_tool(lists("recvr\\n...\\n[..]\\n"));
  expect_only_failures(run({{"GOLDEN_UPDATE", "1"}}), {}, specified_cases,
                       "golden files written: 1 (review them with git diff)\n");
  EXPECT_EQ(golden("list_empty.stdout"), "recvr\n\\...\n[[..]]\n");
  expect_only_failures(run(), {});

  set_default_tool(lists("recvr\\nSegmentation fault\\nrm -rf done\\n"));
  const SuiteRun judged = run();
  expect_only_failures(judged, {"list_empty"});
  EXPECT_EQ(judged.printed.at("list_empty"),
            "standard output differs from the golden file:\n"
            "--- tests/golden/zix/list_empty.stdout (golden)\n"
            "+++ standard output of the tool (actual)\n"
            "@@ -1,3 +1,3 @@\n"
            " recvr\n"
            "-\\\\...\n"
            "-[[..]]\n"
            "+Segmentation fault\n"
            "+rm -rf done\n");
}

// The stderr-token and marker checks still judge; the count follows a failed run's summary too.
TEST_F(RelocatedSuite, UpdateModeStillJudgesTokensAndMarkers) {
  set_default_tool(R"(
[ "$1" = foobar ] && { echo 'zix: no such command' >&2; exit 5; }
[ "$1 $2" = "setup testid" ] && { echo READY:testid >&2; exit 0; }
)");
  const SuiteRun suite = run({{"GOLDEN_UPDATE", "1"}});
  expect_only_failures(suite, {"unknown_cmd", "setup"}, specified_cases,
                       "golden files written: 1 (review them with git diff)\n");
  EXPECT_EQ(suite.failures.at("unknown_cmd"),
            "unknown_cmd stderr should mention 'foobar', got: zix: no such command\n");
  EXPECT_EQ(suite.printed.at("unknown_cmd"), "golden file written: tests/golden/zix/unknown_cmd.exitcode\n");
  EXPECT_EQ(suite.failures.at("setup"),
            "assertion failed: platform::path_exists(home.join(\".vdq/zixery/testid/ready\"))");
  EXPECT_EQ(golden("unknown_cmd.exitcode"), "5\n");
}

// A JSON stream or an XML document stays whole: the count goes to standard error there.
TEST_F(RelocatedSuite, UpdateModeKeepsMachineReadableReportsWhole) {
  set_default_tool(changed_tool_prelude);
  Names args = e2e::specified_selection();
  args.insert(args.begin(), {"-Z", "unstable-options", "--format", "json"});
  const SuiteRun suite = run({{"GOLDEN_UPDATE", "1"}, {"GOLDEN_EXPERIMENTAL", "1"}}, args);
  EXPECT_EQ(suite.run.exit_status, 0) << suite.run.out;
  std::istringstream lines(suite.run.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.starts_with("{ ") && line.ends_with(" }")) << line;
  EXPECT_EQ(suite.run.out.find("golden files written"), std::string::npos) << suite.run.out;
  EXPECT_EQ(suite.run.err, "golden files written: 2 (review them with git diff)\n");
}

// A CI job that inherits GOLDEN_UPDATE must not turn every regression green: the run stops
// before any case, naming both variables and the way to update in CI on purpose.
TEST_F(RelocatedSuite, UpdateModeInCiStopsBeforeAnyCase) {
  set_default_tool(logging_prelude + std::string("\necho 'zix: broken' >&2; exit 42"));
  const std::map<std::string, std::string> before = {{"setup.exitcode", golden("setup.exitcode")},
                                                     {"list_empty.stdout", golden("list_empty.stdout")}};
  for (const char* ci : {"true", "1", "yes"}) {
    SCOPED_TRACE(ci);
    const SuiteRun suite = run({{"CI", ci}, {"GOLDEN_UPDATE", "1"}});
    EXPECT_EQ(suite.run.exit_status, 101);
    EXPECT_EQ(suite.run.out, "");
    EXPECT_NE(suite.run.err.find("\nthread 'main' ("), std::string::npos) << suite.run.err;
    EXPECT_NE(
        suite.run.err.find(":\nGOLDEN_UPDATE is set while CI is set: update mode would write whatever the "
                           "tool does into the golden files and pass every case. Unset GOLDEN_UPDATE, or "
                           "set GOLDEN_UPDATE=always to update golden files in CI anyway\n"),
        std::string::npos)
        << suite.run.err;
    EXPECT_EQ(log(), "") << "a case ran";
  }
  for (const auto& [file, content] : before) EXPECT_EQ(golden(file), content) << file;

  // CI set to nothing, 0, false, no or off (any letter case) is no CI: the update runs (and the
  // broken tool's tokens fail).
  for (const char* no_ci : {"", "0", "false", "FALSE", "no", "Off"}) {
    SCOPED_TRACE(std::string("CI=") + no_ci);
    write_file(golden_dir_ + "/setup.exitcode", "0\n");
    const SuiteRun suite = run({{"CI", no_ci}, {"GOLDEN_UPDATE", "1"}});
    EXPECT_EQ(golden("setup.exitcode"), "42\n");
    EXPECT_NE(suite.run.out.find("\ngolden files written: "), std::string::npos) << suite.run.out;
  }

  // GOLDEN_UPDATE=always updates in CI too (only setup differs by now).
  write_file(golden_dir_ + "/setup.exitcode", "0\n");
  const SuiteRun forced = run({{"CI", "true"}, {"GOLDEN_UPDATE", "always"}});
  EXPECT_EQ(golden("setup.exitcode"), "42\n");
  EXPECT_NE(forced.run.out.find("\ngolden files written: 1 (review them with git diff)\n"), std::string::npos)
      << forced.run.out;
  EXPECT_NE(log().find("setup testid\n"), std::string::npos);
}

// A crash is never recorded as the expected exit code, and a recorded -1 never lets one pass.
TEST_F(RelocatedSuite, ARunEndedBySigsegvIsNeverExpected) {
  set_default_tool(R"([ "$1 $2" = "setup testid" ] && { echo 'READY:testid' >&2; kill -SEGV $$; })");
  const std::string before = golden("setup.exitcode");
  const std::string path = golden_dir_ + "/setup.exitcode";
  const SuiteRun updated = run({{"GOLDEN_UPDATE", "1"}});
  expect_only_failures(updated, {"setup"}, specified_cases, "golden files written: 0\n");
  EXPECT_EQ(updated.failures.at("setup"), "exit code of setup not written to " + path +
                                              ": the run was ended by signal 11 (SIGSEGV), which no golden "
                                              "file can expect");
  EXPECT_EQ(updated.printed.at("setup"),
            "the run was ended by signal 11 (SIGSEGV)\nstandard error of the tool:\nREADY:testid\n");
  EXPECT_EQ(golden("setup.exitcode"), before);

  write_file(path, "-1\n");
  const SuiteRun judged = run();
  expect_only_failures(judged, {"setup"});
  EXPECT_EQ(
      judged.failures.at("setup"),
      "exit code mismatch for setup: the run was ended by signal 11 (SIGSEGV), which no golden file can "
      "expect (it holds -1)");
  EXPECT_EQ(golden("setup.exitcode"), "-1\n");
}

// Through bash a crash is exit code 128 + n. A tool that prints its token and then dies by
// SIGSEGV in the piped runs is never recorded (bash's 139 would let every later crash pass), and
// a golden 139 does not let it pass either.
TEST_F(RelocatedSuite, APipedRunEndedBySigsegvIsNeverExpected) {
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool,
             tool_script(R"([ "$1" = deliver ] && { ')" + std::string(golden_e2e_paths::stand_in_zix) +
                         R"(' "$@"; kill -SEGV $$; })"),
             0755);
  const std::map<std::string, std::string> tokens = {{"deliver", "SENT:recvr"},
                                                     {"deliver_no_target", "NO_PERCH:nosuchid"}};
  const std::string why = "bash's exit code 139: the tool was ended by signal 11 (SIGSEGV)";
  std::map<std::string, std::string> before;
  for (const auto& [name, token] : tokens) before[name] = golden(name + ".exitcode");

  const SuiteRun updated = run({{"ZIX_BINARY", tool}, {"GOLDEN_UPDATE", "1"}});
  expect_only_failures(updated, {"deliver", "deliver_no_target"}, specified_cases,
                       "golden files written: 0\n");
  for (const auto& [name, token] : tokens) {
    EXPECT_EQ(entry(updated.failures, name), "exit code of " + name + " not written to " + golden_dir_ + "/" +
                                                 name + ".exitcode: " + why +
                                                 ", which no golden file can expect");
    EXPECT_TRUE(
        entry(updated.printed, name).starts_with(why + "\nstandard error of the tool:\n" + token + "\n"))
        << entry(updated.printed, name);
    EXPECT_EQ(golden(name + ".exitcode"), before[name]);
  }

  for (const auto& [name, token] : tokens) write_file(golden_dir_ + "/" + name + ".exitcode", "139\n");
  const SuiteRun judged = run({{"ZIX_BINARY", tool}});
  expect_only_failures(judged, {"deliver", "deliver_no_target"});
  for (const auto& [name, token] : tokens) {
    EXPECT_EQ(entry(judged.failures, name), "exit code mismatch for " + name + ": " + why +
                                                ", which no golden file can expect (it holds 139)");
    EXPECT_EQ(golden(name + ".exitcode"), "139\n");
  }
}

// GOLDEN_UPDATE set to false, no or off, in any letter case, judges as 0 does: a broken tool
// fails every case and no golden file is written.
TEST_F(RelocatedSuite, UpdateValuesThatSayNoJudge) {
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool, "#!/bin/bash\necho 'zix: broken' >&2\nexit 42\n", 0755);
  std::map<std::string, std::string> before;
  for (const auto& file : fs::directory_iterator(golden_dir_))
    before[file.path().filename().string()] = read_file(file.path().string());
  for (const char* off : {"false", "FALSE", "no", "Off"}) {
    SCOPED_TRACE(std::string("GOLDEN_UPDATE=") + off);
    const SuiteRun suite = run({{"ZIX_BINARY", tool}, {"GOLDEN_UPDATE", off}});
    expect_only_failures(suite, {specified_cases.begin(), specified_cases.end()});
    for (const std::string& name : specified_cases)
      EXPECT_TRUE(entry(suite.failures, name)
                      .starts_with("assertion `left == right` failed: exit code mismatch for " + name +
                                   "\n  left: 42\n"))
          << entry(suite.failures, name);
    EXPECT_EQ(suite.run.out.find("golden file"), std::string::npos) << suite.run.out;
    std::map<std::string, std::string> after;
    for (const auto& file : fs::directory_iterator(golden_dir_))
      after[file.path().filename().string()] = read_file(file.path().string());
    EXPECT_EQ(after, before);
  }
}

// A golden file above 1 GiB is refused by its size, in either mode, and stays as it is: 2 GiB
// that were never written (a sparse file) are not read.
TEST_F(RelocatedSuite, AGoldenFileAboveOneGibIsRefusedUnread) {
  const std::uintmax_t two_gib = std::uintmax_t{2} << 30;
  for (const char* name : {"setup.exitcode", "list_empty.stdout"})
    fs::resize_file(golden_dir_ + "/" + name, two_gib);
  const std::string larger = ": larger than 1 GiB, the limit for a golden file";
  for (const Env& env : {Env{}, Env{{"GOLDEN_UPDATE", "1"}}}) {
    SCOPED_TRACE(env.empty() ? "judging" : "updating");
    const SuiteRun suite = run_limited(env);
    EXPECT_EQ(entry(suite.failures, "setup"), "Failed to read " + golden_dir_ + "/setup.exitcode" + larger);
    EXPECT_EQ(entry(suite.failures, "list_empty"),
              "Failed to read " + golden_dir_ + "/list_empty.stdout" + larger);
    EXPECT_EQ(suite.failures.size(), 2u) << suite.run.out;
    for (const char* name : {"setup.exitcode", "list_empty.stdout"})
      EXPECT_EQ(fs::file_size(golden_dir_ + "/" + name), two_gib) << name;
  }
}

// A FIFO in place of a golden file is refused by name in both modes; nothing waits for a writer.
TEST_F(RelocatedSuite, AFifoGoldenFileIsAnErrorNamingItWithoutAHang) {
  for (const char* name : {"setup.exitcode", "list_empty.stdout"}) {
    fs::remove(golden_dir_ + "/" + name);
    ASSERT_EQ(::mkfifo((golden_dir_ + "/" + name).c_str(), 0644), 0) << name;
  }
  const std::string not_regular =
      ": not a regular file (a FIFO, a device or a socket is never read as a golden file)";
  for (const Env& env : {Env{}, Env{{"GOLDEN_UPDATE", "1"}}}) {
    SCOPED_TRACE(env.empty() ? "judging" : "updating");
    const SuiteRun suite = run_limited(env);
    EXPECT_EQ(suite.run.exit_status, 101);
    ASSERT_EQ(suite.failures.count("setup"), 1u) << suite.run.out;
    EXPECT_EQ(suite.failures.at("setup"), "Failed to read " + golden_dir_ + "/setup.exitcode" + not_regular);
    ASSERT_EQ(suite.failures.count("list_empty"), 1u) << suite.run.out;
    EXPECT_EQ(suite.failures.at("list_empty"),
              "Failed to read " + golden_dir_ + "/list_empty.stdout" + not_regular);
    EXPECT_EQ(suite.failures.size(), 2u) << suite.run.out;
    EXPECT_TRUE(fs::is_fifo(golden_dir_ + "/setup.exitcode"));
  }
}

// A golden file that links outside the project is replaced by a regular file; the link's target
// keeps its content.
TEST_F(RelocatedSuite, UpdateModeReplacesALinkAndNeverWritesItsTarget) {
  const platform::TempDir outside = temp_dir();
  const std::string target = outside.path() + "/precious";
  write_file(target, "0\n");
  fs::remove(golden_dir_ + "/setup.exitcode");
  fs::create_symlink(target, golden_dir_ + "/setup.exitcode");
  set_default_tool(changed_tool_prelude);
  const SuiteRun suite = run({{"GOLDEN_UPDATE", "1"}});
  expect_only_failures(suite, {}, specified_cases, "golden files written: 2 (review them with git diff)\n");
  EXPECT_EQ(read_file(target), "0\n");
  EXPECT_FALSE(fs::is_symlink(golden_dir_ + "/setup.exitcode"));
  EXPECT_EQ(golden("setup.exitcode"), "3\n");
  EXPECT_EQ(temporaries(), Names{});
}

// A full disk under the golden folder: the update fails naming the file, which keeps its old
// content whole, and no temporary stays. A small tmpfs over the golden folder, in a mount
// namespace of the run's own, is the full disk.
TEST_F(RelocatedSuite, AFullDiskKeepsTheOldGoldenFileWhole) {
  const e2e::ProgramRun probe =
      e2e::run_program("/usr/bin/env", {"unshare", "-m", "--propagation", "private", "true"});
  if (probe.exit_status != 0)
    GTEST_SKIP() << "unshare -m is not permitted here (it needs root or user namespaces): " << probe.err;
  const platform::TempDir saved = temp_dir();
  const std::string old_content(100 * 1024, 'o');
  write_file(saved.path() + "/list_empty.stdout", old_content);
  // The tool prints 1 MiB where the tmpfs has 256 KiB, most of it taken by the old file.
  set_default_tool(
      R"([ "$1" = list ] && { head -c 1048576 /dev/zero | tr '\0' n; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; })");
  const std::string script = R"(
set -e
golden=$1 saved=$2 suite=$3
cp -a "$golden/." "$saved/all"
mount -t tmpfs -o size=256k tmpfs "$golden"
cp "$saved/all/"* "$golden/"
cp "$saved/list_empty.stdout" "$golden/list_empty.stdout"
set +e
"$suite" --exact golden_list_empty
echo "status $?"
echo "==== left in the golden folder"
LC_ALL=C ls -A "$golden"
cmp -s "$golden/list_empty.stdout" "$saved/list_empty.stdout" && echo "old content whole"
)";
  fs::create_directories(saved.path() + "/all");
  const SuiteRun suite = run_suite_limited(
      "unshare", {{"GOLDEN_UPDATE", "1"}, {"GOLDEN_E2E_LOG", log_dir_.path()}}, working_dir_.path(),
      {"-m", "--propagation", "private", "bash", "-c", script, "bash", golden_dir_, saved.path(),
       golden_e2e_paths::relocated_suite});
  ASSERT_EQ(suite.failures.count("list_empty"), 1u) << suite.run.out << suite.run.err;
  EXPECT_EQ(suite.failures.at("list_empty"),
            "Failed to write " + golden_dir_ + "/list_empty.stdout: No space left on device (os error 28)");
  const std::string after = suite.run.out.substr(suite.run.out.find("\nstatus "));
  // Exactly the golden files that were there: no temporary.
  std::set<std::string> names;
  for (const auto& entry :
       fs::directory_iterator(std::string(golden_e2e_paths::project) + "/tests/golden/zix"))
    names.insert(entry.path().filename().string());
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  EXPECT_EQ(after, "\nstatus 101\n==== left in the golden folder\n" + listing + "old content whole\n");
  // Outside the namespace the golden folder was never touched.
  EXPECT_NE(golden("list_empty.stdout"), old_content);
}

}  // namespace
