// The golden suite built for Windows, run as a user runs it: its seven direct-run cases
// against the Windows stand-in tool, in every report format. The two shell-form cases need a
// Windows bash, which Wine does not have, so every run here skips them.

#include <gtest/gtest.h>
#include <windows.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/temp_dir.h"

namespace {

const std::vector<std::string> direct_cases = {
    "golden_cleanup_session_empty", "golden_list_empty", "golden_session_resume_empty", "golden_setup",
    "golden_stop_all",              "golden_stop_nonexistent", "golden_unknown_cmd"};

/// A run of the suite in serial mode with its temporary folder (where the sandbox homes go)
/// in a fresh directory of its own, which must be empty again afterwards.
struct SuiteRun {
  std::optional<int> exit_code;
  std::string out;
  std::string err;
  bool homes_left = false;
};

SuiteRun run_suite(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
  auto created = platform::TempDir::create();
  if (auto* error = std::get_if<platform::SystemError>(&created)) {
    ADD_FAILURE() << error->describe();
    return {};
  }
  const platform::TempDir temp = std::get<platform::TempDir>(std::move(created));
  std::vector<std::string> full = {"-Z", "unstable-options", "--exact", "--skip", "golden_deliver",
                                   "--skip", "golden_deliver_no_target"};
  full.insert(full.end(), args.begin(), args.end());
  env.insert(env.begin(), {{"GOLDEN_THREADS", "1"}, {"GOLDEN_EXPERIMENTAL", "1"}, {"TMP", temp.path()},
                           {"TEMP", temp.path()}, {"TERM", ""}});
  auto result = platform::run_process({GOLDEN_SUITE, full, env});
  if (auto* error = std::get_if<platform::SystemError>(&result)) {
    ADD_FAILURE() << "golden_zix did not start: " << error->describe();
    return {};
  }
  const platform::ProcessExit& exit = std::get<platform::ProcessExit>(result);
  SuiteRun run{exit.exit_code, exit.out.to_string(), exit.err.to_string()};
  WIN32_FIND_DATAA entry;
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

std::string normalize(std::string text) {
  static const std::regex finished(R"(finished in [0-9]+\.[0-9]{2}s)");
  static const std::regex exec_time(R"("exec_time": [0-9.e-]+)");
  text = std::regex_replace(text, finished, "finished in <time>s");
  return std::regex_replace(text, exec_time, "\"exec_time\": <time>");
}

TEST(GoldenUnderWine, SevenDirectRunCasesPassInPrettyFormat) {
  const SuiteRun run = run_suite({});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  std::string want = "\nrunning 7 tests\n";
  for (const std::string& name : direct_cases) want += "test " + name + " ... ok\n";
  want += "\ntest result: ok. 7 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out; finished in <time>s\n\n";
  EXPECT_EQ(normalize(run.out), want);
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, SevenDirectRunCasesPassInTerseFormat) {
  const SuiteRun run = run_suite({"--format", "terse"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(normalize(run.out),
            "\nrunning 7 tests\n.......\ntest result: ok. 7 passed; 0 failed; 0 ignored; 0 measured; 2 filtered out; "
            "finished in <time>s\n\n");
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, SevenDirectRunCasesPassInJsonFormat) {
  const SuiteRun run = run_suite({"--format", "json"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  std::string want = "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 7 }\n";
  for (const std::string& name : direct_cases)
    want += "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"" + name + "\" }\n" +
            "{ \"type\": \"test\", \"name\": \"" + name + "\", \"event\": \"ok\" }\n";
  want += "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 7, \"failed\": 0, \"ignored\": 0, "
          "\"measured\": 0, \"filtered_out\": 2, \"exec_time\": <time> }\n";
  EXPECT_EQ(normalize(run.out), want);
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, SevenDirectRunCasesPassInJunitFormat) {
  const SuiteRun run = run_suite({"--format", "junit"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  std::string want =
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" )"
      R"(errors="0" failures="0" tests="7" skipped="0" >)";
  for (const std::string& name : direct_cases)
    want += R"(<testcase classname="integration" name=")" + name + R"(" time="0"/>)";
  want += "<system-out/><system-err/></testsuite></testsuites>\n";
  EXPECT_EQ(run.out, want);
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, AFailingToolGivesTheFailureTextsOfEveryPlatform) {
  // The probe knows none of the tool's commands: it exits with 125 and says nothing.
  const SuiteRun run = run_suite({"golden_setup", "golden_list_empty"}, {{"ZIX_BINARY", PROCESS_PROBE_PATH}});
  EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
  EXPECT_NE(run.out.find("assertion `left == right` failed: exit code mismatch for setup\n  left: 125\n right: 0\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("assertion `left == right` failed: exit code mismatch for list_empty\n  left: 125\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(normalize(run.out).find("\nfailures:\n    golden_list_empty\n    golden_setup\n\ntest result: FAILED. "
                                    "0 passed; 2 failed; 0 ignored; 0 measured; 7 filtered out; finished in "),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, AFailFastRunLeavesNoHomeBehind) {
  const SuiteRun run = run_suite({"--fail-fast"}, {{"ZIX_BINARY", PROCESS_PROBE_PATH}});
  EXPECT_EQ(run.exit_code, 101) << run.out << run.err;
  EXPECT_NE(run.out.find("test result: FAILED. 0 passed; 1 failed;"), std::string::npos) << run.out;
  EXPECT_FALSE(run.homes_left);
}

TEST(GoldenUnderWine, ForcedColourOnAPipeWritesOnlyText) {
  const SuiteRun run = run_suite({"--color", "always", "golden_setup"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("test golden_setup ... ok\n"), std::string::npos) << run.out;
}

}  // namespace
