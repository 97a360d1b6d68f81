// Checks that fail where a raised failure could not reach the case boundary (a destructor, a
// destructor run while another failure unwinds, a hook of the suite's tuning, a static
// initialiser), run as a user runs the never-down suite: each failure is reported against its
// case with its position, the run ends with 101 and a complete report in every format, and
// nothing aborts or hangs (each run has its own time limit).

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/lines.h"
#include "tests/support/program_run.h"

namespace {

using e2e::ProgramOptions;
using e2e::ProgramRun;
using e2e::run_program;
using test_support::lines_of;

ProgramRun run_suite(const std::vector<std::string>& args, std::map<std::string, std::optional<std::string>> env = {}) {
  ProgramOptions options;
  options.env = std::move(env);
  options.env["GOLDEN_EXPERIMENTAL"] = "1";
  options.time_limit = std::chrono::seconds(30);
  return run_program(test_programs::never_down_suite, args, options);
}

/// The suite's cases, from its listing.
std::vector<std::string> listed_cases() {
  const ProgramRun listed = run_suite({"--list", "--format", "terse"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  std::vector<std::string> names;
  for (const std::string& line : lines_of(listed.out)) names.push_back(line.substr(0, line.find(": test")));
  return names;
}

TEST(NeverDown, EveryFailureIsReportedAgainstItsCaseAndTheRunEnds) {
  const ProgramRun run = run_suite({"--test-threads", "1"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 101) << run.err;
  const std::string path = std::string(test_paths::expected_dir) + "/never_down_pretty.txt";
  const std::string actual = e2e::normalize_report(run.out);
  if (actual != e2e::normalize_report(e2e::read_file(path))) {
    std::ofstream("never_down_pretty.txt.actual", std::ios::binary) << actual;
    ADD_FAILURE() << "output differs from " << path << "; actual output written to never_down_pretty.txt.actual";
  }
}

// Every listed case has its line in every format, and each format's report is whole.
TEST(NeverDown, EveryFormatReportsEveryCase) {
  const std::vector<std::string> cases = listed_cases();
  ASSERT_FALSE(cases.empty());
  const struct Format {
    const char* name;
    std::string case_mark;  ///< what precedes a case's name on its line
    std::string last_piece;
  } formats[] = {{"pretty", "test ", "test result: FAILED."},
                 {"json", "\"name\": \"", "{ \"type\": \"suite\", \"event\": \"failed\""},
                 {"junit", "name=\"", "</testsuites>"}};
  for (const Format& format : formats) {
    const ProgramRun run = run_suite({"-Z", "unstable-options", "--format", format.name, "--test-threads", "2"});
    ASSERT_FALSE(run.timed_out) << format.name;
    EXPECT_EQ(run.exit_status, 101) << format.name << run.err;
    EXPECT_NE(run.out.find(format.last_piece), std::string::npos) << format.name << run.out;
    for (const std::string& name : cases)
      EXPECT_NE(run.out.find(format.case_mark + name), std::string::npos) << format.name << ": " << name;
  }
}

TEST(NeverDown, AFailureBeforeMainEndsTheProcessAsAFailedRun) {
  const ProgramRun run = run_suite({"passes"}, {{"NEVER_DOWN_CHECK_BEFORE_MAIN", "1"}});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_NE(run.err.find("panicked at tests/sample/never_down_suite.cpp:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("error: a failure was raised before main: assertion `left == right` failed: 1 + 1 == 3: "
                         "checked before main"),
            std::string::npos)
      << run.err;
}

}  // namespace
