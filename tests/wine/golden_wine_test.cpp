// The golden suite built for Windows, run as a user runs it: its cases against the Windows
// stand-in tool, in every report format, and against broken tools. The two shell-form cases
// need a Windows bash, which Wine does not have: they run when the build was given one
// (GOLDEN_WINDOWS_BASH) and are skipped otherwise.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "platform/process.h"
#include "platform/temp_dir.h"

namespace {

// The two cases that run the tool through bash; GOLDEN_SHELL_FORM_RUNS tells whether a
// Windows bash is on the search path here (GOLDEN_WINDOWS_BASH), else every run skips them.
const std::vector<std::string> shell_form_cases = {"golden_deliver", "golden_deliver_no_target"};
// Decides both what skipped_args() leaves out of a run and what selection() expects of it, so the
// two stay in step.
constexpr bool shell_form_runs = GOLDEN_SHELL_FORM_RUNS;

// No run of the suite here takes long; a hang must fail the test, not block CTest.
constexpr std::chrono::seconds suite_time_limit{120};

/// A run of the suite in serial mode with its temporary folder (where the sandbox homes go)
/// in a fresh directory of its own, which must be empty again afterwards.
struct SuiteRun {
  // Empty when the suite did not start. An empty optional equals no number, so the callers' exit
  // code checks fail then as well.
  std::optional<int> exit_code;
  std::string out;
  std::string err;
  // Set when anything besides "." and ".." is found in the temporary folder after the run.
  bool homes_left = false;
};

// With --exact a name has to match whole. By substring, "golden_deliver" would also take in
// "golden_deliver_no_target", both when it is skipped and when a test asks for it by name.
std::vector<std::string> skipped_args() {
  std::vector<std::string> args = {"--exact"};
  if (shell_form_runs) return args;
  for (const std::string& name : shell_form_cases) args.insert(args.end(), {"--skip", name});
  return args;
}

// Runs the suite to its end and then looks into its temporary folder. When the folder or the
// process cannot be created, the failure is recorded here and an empty SuiteRun is returned, so
// callers need no check of their own before reading the fields.
SuiteRun run_suite(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
  auto created = platform::TempDir::create();
  if (auto* error = std::get_if<platform::SystemError>(&created)) {
    ADD_FAILURE() << error->describe();
    return {};
  }
  // Held until the function returns, because the folder is still searched after the suite has
  // ended.
  const platform::TempDir temp = std::get<platform::TempDir>(std::move(created));
  // Fixed options come first, then the skips, then the caller's arguments, so names given by a
  // test stand at the end as filters.
  std::vector<std::string> full = {"-Z", "unstable-options"};
  const std::vector<std::string> skips = skipped_args();
  full.insert(full.end(), skips.begin(), skips.end());
  full.insert(full.end(), args.begin(), args.end());
  // One thread keeps the cases' output in listing order, which the exact comparisons below rely
  // on. Both TMP and TEMP are set because Windows programs may consult either. The caller's
  // variables follow these.
  env.insert(env.begin(), {{"GOLDEN_THREADS", "1"}, {"GOLDEN_EXPERIMENTAL", "1"}, {"TMP", temp.path()},
                           {"TEMP", temp.path()}, {"TERM", ""}});
  auto result = platform::run_process({test_programs::golden_zix, full, env, suite_time_limit});
  if (auto* error = std::get_if<platform::SystemError>(&result)) {
    ADD_FAILURE() << "golden_zix did not start: " << error->describe();
    return {};
  }
  // Refers into `result`, which has to stay alive until the texts are copied out below.
  const platform::ProcessExit& exit = std::get<platform::ProcessExit>(result);
  EXPECT_FALSE(exit.timed_out) << "golden_zix outlived its limit";
  SuiteRun run{exit.exit_code, exit.out.to_string(), exit.err.to_string()};
  WIN32_FIND_DATAA entry;
  // The pattern also matches the entries "." and "..", which an empty folder has too, so they are
  // passed over below.
  const HANDLE find = ::FindFirstFileA((temp.path() + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name != "." && name != "..") run.homes_left = true;
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
  }
  return run;
}

/// The suite's cases, as its listing gives them.
std::vector<std::string> listed_cases() {
  // Started directly and not through run_suite(), whose --skip arguments would keep the shell-form
  // cases out of the listing. selection() needs them there to count them as filtered out.
  auto result = platform::run_process({test_programs::golden_zix, {"--list", "--format", "terse"}, {}, suite_time_limit});
  if (auto* error = std::get_if<platform::SystemError>(&result)) {
    ADD_FAILURE() << "golden_zix did not start: " << error->describe();
    return {};
  }
  std::vector<std::string> names;
  std::istringstream lines(std::get<platform::ProcessExit>(result).out.to_string());
  // Only lines such as "golden_setup: test" count. That line has 18 characters, and dropping the 6
  // of ": test" leaves the 12 of "golden_setup". Blank lines and totals do not have the ending.
  for (std::string line; std::getline(lines, line);)
    if (line.ends_with(": test")) names.push_back(line.substr(0, line.size() - 6));
  return names;
}

/// The cases that every run here runs, and how many the selection filters out.
struct Selection {
  // In the order of the listing, which is also the order in which the expected reports are put
  // together.
  std::vector<std::string> cases;
  std::size_t filtered_out = 0;
};

// Splits the listing the way skipped_args() splits a run. Of nine listed cases, a build without
// bash gets seven in `cases` and two filtered out; with bash it is nine and none.
Selection selection() {
  Selection selected;
  for (const std::string& name : listed_cases()) {
    const bool shell_form = std::find(shell_form_cases.begin(), shell_form_cases.end(), name) != shell_form_cases.end();
    if (shell_form && !shell_form_runs)
      ++selected.filtered_out;
    else
      selected.cases.push_back(name);
  }
  return selected;
}

// Replaces only the durations, so that all other bytes of a report can be compared exactly:
// "finished in 0.42s" becomes "finished in <time>s". The second pattern admits "e" and "-" as
// well, for a very short time written like 1.5e-05.
std::string normalize(std::string text) {
  static const std::regex finished(R"(finished in [0-9]+\.[0-9]{2}s)");
  static const std::regex exec_time(R"("exec_time": [0-9.e-]+)");
  text = std::regex_replace(text, finished, "finished in <time>s");
  return std::regex_replace(text, exec_time, "\"exec_time\": <time>");
}

// "N passed; 0 failed; ...; F filtered out" with the selection's counts.
std::string counts(const Selection& selected) {
  // Without bash this gives "7 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out": cases
  // left out by --skip count as filtered out, not as ignored.
  return std::to_string(selected.cases.size()) + " passed; 0 failed; 0 ignored; 0 measured; " +
         std::to_string(selected.filtered_out) + " filtered out";
}

TEST(GoldenUnderWine, EveryRunnableCasePassesInPrettyFormat) {
  const Selection selected = selection();
  // The expected text is built from the suite's own listing, so a case missing from both would go
  // unnoticed without this fixed number. It has to change when a case is added or removed.
  ASSERT_EQ(selected.cases.size() + selected.filtered_out, 9u);
  const SuiteRun run = run_suite({});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  std::string want = "\nrunning " + std::to_string(selected.cases.size()) + " tests\n";
  for (const std::string& name : selected.cases) want += "test " + name + " ... ok\n";
  want += "\ntest result: ok. " + counts(selected) + "; finished in <time>s\n\n";
  // Compares the whole output, so a stray line or a carriage return fails the test too.
  EXPECT_EQ(normalize(run.out), want);
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, EveryRunnableCasePassesInTerseFormat) {
  const Selection selected = selection();
  const SuiteRun run = run_suite({"--format", "terse"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  // One dot for each case that passed, all on one line: seven dots when the two shell-form cases
  // are skipped.
  EXPECT_EQ(normalize(run.out), "\nrunning " + std::to_string(selected.cases.size()) + " tests\n" +
                                    std::string(selected.cases.size(), '.') + "\ntest result: ok. " +
                                    counts(selected) + "; finished in <time>s\n\n");
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, EveryRunnableCasePassesInJsonFormat) {
  const Selection selected = selection();
  const SuiteRun run = run_suite({"--format", "json"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string count = std::to_string(selected.cases.size());
  std::string want = "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": " + count + " }\n";
  // Each case's "started" event is directly followed by its "ok", which holds because the suite
  // runs on one thread. With more, the events of different cases could interleave.
  for (const std::string& name : selected.cases)
    want += "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" + name + "\" }\n" +
            "{ \"type\": \"test\", \"name\": \"" + name + "\", \"event\": \"ok\" }\n";
  want += "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": " + count +
          ", \"failed\": 0, \"ignored\": 0, \"measured\": 0, \"filtered_out\": " +
          std::to_string(selected.filtered_out) + ", \"exec_time\": <time> }\n";
  EXPECT_EQ(normalize(run.out), want);
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, EveryRunnableCasePassesInJunitFormat) {
  const Selection selected = selection();
  const SuiteRun run = run_suite({"--format", "junit"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  std::string want =
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" )"
      R"(errors="0" failures="0" tests=")" +
      std::to_string(selected.cases.size()) + R"(" skipped="0" >)";
  for (const std::string& name : selected.cases)
    want += R"(<testcase classname="integration" name=")" + name + R"(" time="0"/>)";
  want += "<system-out/><system-err/></testsuite></testsuites>\n";
  // Compared without normalize(), since the expected report gives every time as 0.
  EXPECT_EQ(run.out, want);
  EXPECT_FALSE(run.homes_left);
}

// Guards the other tests against a silent gap: as they take their expectations from selection(),
// they would still pass if a shell-form case dropped out of the listing.
TEST(GoldenUnderWine, TheShellFormCasesRunWhenAWindowsBashIsGiven) {
  if (!shell_form_runs) GTEST_SKIP() << "no Windows bash on the search path (GOLDEN_WINDOWS_BASH)";
  const Selection selected = selection();
  for (const std::string& name : shell_form_cases)
    EXPECT_NE(std::find(selected.cases.begin(), selected.cases.end(), name), selected.cases.end()) << name;
  EXPECT_EQ(selected.filtered_out, 0u);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Puts the process probe in the tool's place, so that each chosen case fails on its exit code, and
// checks both the text of each failure and the summary at the end.
TEST(GoldenUnderWine, AFailingToolGivesTheFailureTextsOfEveryPlatform) {
  // The probe knows none of the tool's commands: it exits with 125 and says nothing.
  const struct {
    // Each text goes on past the case's name to the line feed, so the one for "deliver" cannot be
    // satisfied by the message for "deliver_no_target".
    std::string name;
    std::string text;
    bool shell_form;
  } table[] = {
      {"golden_setup", "assertion `left == right` failed: exit code mismatch for setup\n  left: 125\n right: 0\n", false},
      {"golden_list_empty", "assertion `left == right` failed: exit code mismatch for list_empty\n  left: 125\n", false},
      {"golden_deliver", "assertion `left == right` failed: exit code mismatch for deliver\n  left: 125\n right: 0\n",
       true},
      {"golden_deliver_no_target",
       "assertion `left == right` failed: exit code mismatch for deliver_no_target\n  left: 125\n right: 1\n", true},
  };
  // Only cases that this build can run are asked for. A skipped one would never fail, and the
  // counts below would be off.
  std::vector<std::string> names;
  for (const auto& row : table)
    if (shell_form_runs || !row.shell_form) names.push_back(row.name);
  const SuiteRun run = run_suite(names, {{"ZIX_BINARY", test_programs::process_probe}});
  // 101 is the suite's own code for a run with failures, distinct from the tool's 125, which
  // appears only in the messages.
  EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
  for (const auto& row : table) {
    if (!shell_form_runs && row.shell_form) continue;
    EXPECT_TRUE(contains(run.out, row.text)) << row.name << "\n" << run.out;
  }
  // The closing list of failures is sorted by name, while the table is not.
  std::sort(names.begin(), names.end());
  std::string failed_list;
  for (const std::string& name : names) failed_list += "    " + name + "\n";
  const Selection selected = selection();
  // All listed cases less those asked for: 7 + 2 - 2 = 7 without bash, 9 + 0 - 4 = 5 with it.
  const std::size_t filtered = selected.cases.size() + selected.filtered_out - names.size();
  EXPECT_TRUE(contains(normalize(run.out), "\nfailures:\n" + failed_list + "\ntest result: FAILED. 0 passed; " +
                                               std::to_string(names.size()) + " failed; 0 ignored; 0 measured; " +
                                               std::to_string(filtered) + " filtered out; finished in "))
      << run.out;
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, AToolThatCrashesIsNamedByItsException) {
  // 0xC0000005 read as a signed 32-bit number, as the exit-code check shows it.
  const std::string code = std::to_string(static_cast<std::int32_t>(0xC0000005u));
  const SuiteRun run = run_suite({"golden_setup"}, {{"ZIX_BINARY", test_programs::crashing_zix}});
  EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
  // Both lines are required: the exception's name for the reader, and the plain mismatch that
  // every wrong exit code gives.
  EXPECT_TRUE(contains(run.out, "the run ended with exception 0xC0000005 (STATUS_ACCESS_VIOLATION)\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "exit code mismatch for setup\n  left: " + code + "\n right: 0\n")) << run.out;
  EXPECT_FALSE(run.homes_left);
}

// Here the suite sees bash's exit code and not the tool's, so the cause has to be read from the
// shell's conventions: 139 is 128 + 11, and 127 means that the command was not found. Wine maps
// drive Z: to the host's root folder, where the second path names no file.
TEST(GoldenUnderWine, TheWindowsBashsExitCodesAreExplainedAsOnLinux) {
  if (!shell_form_runs) GTEST_SKIP() << "no Windows bash on the search path (GOLDEN_WINDOWS_BASH)";
  const struct {
    const char* tool;
    std::string text;
  } table[] = {
      // The bash of these tests (BusyBox) reports a tool's access violation as SIGSEGV.
      {test_programs::crashing_zix, "bash's exit code 139: the tool was ended by signal 11 (SIGSEGV)\n"},
      {"Z:/nonexistent/zix.exe", "bash's exit code 127: the command was not found\n"},
  };
  for (const auto& row : table) {
    // Each tool gets a run, and so a temporary folder, of its own; a home left by one cannot be
    // blamed on the other.
    const SuiteRun run = run_suite({"golden_deliver_no_target"}, {{"ZIX_BINARY", row.tool}});
    EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, row.text)) << row.tool << "\n" << run.out;
    EXPECT_FALSE(run.homes_left);
  }
}

// Through the Windows bash a crash is 128 + n as well: update mode does not record the 139 of a
// tool's access violation, and names the signal instead.
TEST(GoldenUnderWine, UpdateModeDoesNotRecordACrashThroughTheWindowsBash) {
  if (!shell_form_runs) GTEST_SKIP() << "no Windows bash on the search path (GOLDEN_WINDOWS_BASH)";
  // CI is emptied so that the value a build machine sets for itself does not influence update
  // mode.
  const SuiteRun run =
      run_suite({"golden_deliver_no_target"}, {{"ZIX_BINARY", test_programs::crashing_zix}, {"GOLDEN_UPDATE", "1"}, {"CI", ""}});
  // Refusing to record the code fails the run, so an update that met a crash cannot be mistaken
  // for a successful one.
  EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "exit code of deliver_no_target not written to ")) << run.out;
  EXPECT_TRUE(contains(run.out,
                       "deliver_no_target.exitcode: bash's exit code 139: the tool was ended by signal 11 "
                       "(SIGSEGV), which no golden file can expect\n"))
      << run.out;
  // Shows that the refusal left no other golden file written either.
  EXPECT_TRUE(contains(run.out, "\ngolden files written: 0\n")) << run.out;
  EXPECT_FALSE(run.homes_left);
}

// Stopping early is a separate way out of the suite, and the failed case's home has to be removed
// on it as well. With one thread no second case is under way, so exactly one failure is reported.
// The text checked ends there, as the remaining counts depend on the build.
TEST(GoldenUnderWine, AFailFastRunLeavesNoHomeBehind) {
  const SuiteRun run = run_suite({"--fail-fast"}, {{"ZIX_BINARY", test_programs::process_probe}});
  EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
  EXPECT_NE(run.out.find("test result: FAILED. 0 passed; 1 failed;"), std::string::npos) << run.out;
  EXPECT_FALSE(run.homes_left);
}

// The suite's output is captured here, so there is no console to colour. Even with colour forced,
// no escape character may turn up, and the result line must come out in one piece, with nothing
// between "... " and "ok".
TEST(GoldenUnderWine, ForcedColourOnAPipeWritesOnlyText) {
  const SuiteRun run = run_suite({"--color", "always", "golden_setup"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("test golden_setup ... ok\n"), std::string::npos) << run.out;
}

}  // namespace
