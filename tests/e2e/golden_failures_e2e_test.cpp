// The golden suite as a user runs it: against the stand-in tool, and against misbehaving tools
// (small bash scripts) that show each failure text as the report prints it. Every run gets its
// own TMPDIR, which must be empty again afterwards: no sandbox home outlives its case.
//
// The cases come from the suite's own listing; the runs that judge the specified failure texts
// select the nine specified cases, so a case added to the suite changes none of them.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "golden_test_programs.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "tests/support/golden_suite_runs.h"
#include "tests/support/posix/process_state.h"

namespace e2e {
namespace {

using golden::testing::fixture_dir;
using platform::testing::is_running;

namespace fs = std::filesystem;

TEST(GoldenSuite, ListsEveryCaseItIsSpecifiedWith) {
  for (const std::string& name : specified_cases)
    EXPECT_NE(std::find(all_cases().begin(), all_cases().end(), name), all_cases().end()) << name;
}

TEST(GoldenSuite, PassesAgainstTheStandInTool) {
  const SuiteRun suite = run_suite(test_programs::golden_zix);
  expect_only_failures(suite, {}, all_cases());
  EXPECT_TRUE(suite.run.out.starts_with("\nrunning " + std::to_string(all_cases().size()) + " tests\n"))
      << suite.run.out;
  EXPECT_EQ(suite.run.err, "");
}

TEST(GoldenSuite, PassesWithZixBinaryNamingTheStandIn) {
  const SuiteRun suite = run_suite(test_programs::golden_zix, {{"ZIX_BINARY", test_programs::zix}});
  expect_only_failures(suite, {}, all_cases());
}

// With none of the suite's own variables set, the whole report is the specified one.
TEST(GoldenSuite, PassesOnOneThreadInRegistryOrder) {
  const SuiteRun suite = run_suite(test_programs::golden_zix, {{"GOLDEN_THREADS", "1"}});
  expect_only_failures(suite, {}, all_cases());
  std::string expected = "\nrunning " + std::to_string(all_cases().size()) + " tests\n";
  for (const std::string& name : all_cases()) expected += "test golden_" + name + " ... ok\n";
  EXPECT_EQ(normalize_report(suite.run.out), expected + summary_line(all_cases().size(), 0));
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
    const ProgramRun run = run_program(test_programs::golden_zix, listing.args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, listing.out);
  }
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
  const platform::TempDir tools = fixture_dir();
  for (const Misbehaviour& m : misbehaviours) {
    SCOPED_TRACE(m.what);
    const std::string tool = tools.path() + "/zix";
    write_file(tool, tool_script(m.prelude), 0755);
    const SuiteRun suite = run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tool}});
    expect_only_failures(suite, {m.failing_case});
    ASSERT_EQ(suite.failures.count(m.failing_case), 1u) << suite.run.out;
    EXPECT_EQ(suite.failures.at(m.failing_case), m.message);
    EXPECT_EQ(suite.printed.at(m.failing_case), m.printed);
    expect_location_in_suite(suite, m.failing_case, m.check_call);
  }
}

// Only the last lines of a long standard error are shown, with the count of all of them.
TEST(GoldenSuite, AnExitCodeFailureShowsTheEndOfALongStandardError) {
  const platform::TempDir tools = fixture_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(
      tool,
      tool_script(R"([ "$1" = stop ] && [ "$2" = --all ] && { seq 1 100 >&2; printf 'last' >&2; exit 7; })"),
      0755);
  const SuiteRun suite = run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tool}});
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
  const platform::TempDir tools = fixture_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool, tool_script(R"(esc=$'\e]0;pwned\a\e]52;c;aGk=\a\e[2J\e[H\e[5A'
printf '%s' "$esc" >&2
[ "$1 $2" = "setup testid" ] && { printf 'READY:testid\r\n' >&2; exit 3; }
[ "$1" = foobar ] && { printf 'Usage:\tzix\n' >&2; exit 2; })"),
             0755);
  const SuiteRun suite = run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tool}});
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
  const platform::TempDir tools = fixture_dir();
  const std::string tool = tools.path() + "/zix";
  // Octal escapes, whatever the locale: U+202E is E2 80 AE, U+2067 E2 81 A7, U+061C D8 9C.
  write_file(tool, tool_script(R"(
[ "$1 $2" = "setup testid" ] && { printf 'READY:testid \342\200\256exe.txt\n' >&2; exit 3; }
[ "$1" = foobar ] && { printf '\342\201\247Usage: zix \330\234\n' >&2; exit 2; }
[ "$1" = list ] && { printf 'a\342\200\256b\n'; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; })"),
             0755);
  const SuiteRun suite = run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tool}});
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
  const platform::TempDir tools = fixture_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool, tool_script(R"(flood() { printf 'first '; head -c 10000000 /dev/zero | tr '\0' x; printf ' last\n'; }
[ "$1 $2" = "stop --all" ] && { flood >&2; exit 7; }
[ "$1 $2" = "stop nosuchid" ] && { flood >&2; exit 0; }
[ "$1 $2" = "setup testid" ] && { flood >&2; echo READY:testid >&2; mkdir -p "$VDQ_HOME/zixery/testid/ready"; exit 0; })"),
             0755);
  const SuiteRun suite = run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tool}});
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
  const platform::TempDir tools = fixture_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(
      tool,
      tool_script(
          R"([ "$1 $2" = "setup testid" ] && { mkdir -p "$VDQ_HOME/zixery/$2/ready"; echo "READY:$2" >&2; exit 0; })"),
      0755);
  expect_only_failures(run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tool}}), {});
}

// ZIX_BINARY judges the piped runs as well: a build whose deliver is broken fails both cases.
TEST(GoldenSuite, ZixBinaryJudgesThePipedRunsToo) {
  const platform::TempDir tools = fixture_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool, tool_script(R"([ "$1" = deliver ] && { echo 'zix: deliver is broken' >&2; exit 4; })"),
             0755);
  const SuiteRun suite = run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tool}});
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

TEST(GoldenSuite, AToolThatCannotStartFailsEveryCase) {
  const platform::TempDir tools = fixture_dir();
  expect_start_failures(run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tools.path() + "/missing"}}),
                        not_found, 127);
  expect_start_failures(run_specified(test_programs::golden_zix, {{"ZIX_BINARY", ""}}), not_found, 127);
  write_file(tools.path() + "/not-executable", tool_script(""), 0644);
  expect_start_failures(
      run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tools.path() + "/not-executable"}}),
      "PermissionDenied (os error 13): Permission denied", 126);
}

// A path is bytes here: a ZIX_BINARY that is not UTF-8 names the tool that every run starts,
// never the default build.
TEST(GoldenSuite, AZixBinaryThatIsNotUnicodeNamesTheToolThatRuns) {
  const platform::TempDir tools = fixture_dir();
  const std::string dir = tools.path() + "/build \xff";
  fs::create_directories(dir);
  write_file(dir + "/good", tool_script(""), 0755);
  expect_only_failures(run_suite(test_programs::golden_zix, {{"ZIX_BINARY", dir + "/good"}}), {}, all_cases());

  // A build that kills itself on every command fails every case.
  write_file(dir + "/killed", tool_script("kill -KILL $$"), 0755);
  const SuiteRun killed = run_specified(test_programs::golden_zix, {{"ZIX_BINARY", dir + "/killed"}});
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

  expect_start_failures(run_specified(test_programs::golden_zix, {{"ZIX_BINARY", dir + "/missing"}}), not_found,
                        127);
}

// With GOLDEN_TOOL_TIMEOUT, a tool that never ends fails each case at the limit, the direct and
// the piped runs alike, with what it wrote until then; the report is complete and nothing is
// left: no home, no tool, no child of one.
TEST(GoldenSuite, AToolThatNeverEndsFailsEachCaseAtTheTimeLimit) {
  const platform::TempDir tools = fixture_dir();
  const std::string pids = tools.path() + "/pids";
  // The child would hold the tool's outputs open if only the tool were ended.
  write_file(tools.path() + "/zix",
             "#!/bin/bash\nsleep 1000 &\necho \"$$ $!\" >> '" + pids +
                 "'\necho \"started $*\"\necho waiting >&2\nwait\n",
             0755);
  const auto started = std::chrono::steady_clock::now();
  const SuiteRun suite =
      run_specified(test_programs::golden_zix, {{"ZIX_BINARY", tools.path() + "/zix"},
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
  const SuiteRun suite = run_suite(test_programs::golden_zix, {{"GOLDEN_TOOL_TIMEOUT", "600"}});
  expect_only_failures(suite, {}, all_cases());
  EXPECT_EQ(suite.run.err, "");
}

// A malformed limit stops the runner before any case, like the runner's own variables; only a
// run reads it, so a listing still works.
TEST(GoldenSuite, AMalformedToolTimeoutStopsTheRunBeforeAnyCase) {
  const platform::TempDir tools = fixture_dir();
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
        test_programs::golden_zix, {{"ZIX_BINARY", tools.path() + "/zix"}, {"GOLDEN_TOOL_TIMEOUT", row.value}});
    EXPECT_EQ(suite.run.exit_status, 101);
    EXPECT_EQ(suite.run.out, "");
    EXPECT_NE(suite.run.err.find("\nthread 'main' ("), std::string::npos) << suite.run.err;
    EXPECT_NE(suite.run.err.find(") panicked at tests/golden_zix.cpp:"), std::string::npos) << suite.run.err;
    EXPECT_NE(suite.run.err.find(":\n" + row.message + "\n"), std::string::npos) << suite.run.err;
    EXPECT_FALSE(platform::path_exists(calls)) << "a case ran";
  }
  ProgramOptions options;
  options.env["GOLDEN_TOOL_TIMEOUT"] = "soon";
  const ProgramRun listing = run_program(test_programs::golden_zix, {"--list"}, options);
  EXPECT_EQ(listing.exit_status, 0) << listing.err;
}
}  // namespace
}  // namespace e2e
