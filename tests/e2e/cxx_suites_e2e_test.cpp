// Suites as a C++ team writes them, run as a user runs them (each run with its own time limit):
// - the never-down suite: checks that fail where a raised failure could not reach the case
//   boundary (a destructor, a destructor run while another failure unwinds, a hook of the
//   suite's tuning, a static initialiser);
// - the families suite: fixtures, cases over values and types, macro-built names in namespaces.
// Each failure is reported against its case with its position, every case is listed and
// reported on its own, the run ends with 101 and a complete report in every format, and
// nothing aborts or hangs.

#include <gtest/gtest.h>

#include <algorithm>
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

ProgramRun run_suite(const std::string& suite, const std::vector<std::string>& args,
                     std::map<std::string, std::optional<std::string>> env = {}) {
  ProgramOptions options;
  options.env = std::move(env);
  options.env["GOLDEN_EXPERIMENTAL"].emplace("1");  // in place: g++ 12 at -O3 misreads the assignment as an overlapping copy
  options.time_limit = std::chrono::seconds(30);
  return run_program(suite, args, options);
}

/// The suite's cases, from its listing.
std::vector<std::string> listed_cases(const std::string& suite) {
  const ProgramRun listed = run_suite(suite, {"--list", "--format", "terse"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  std::vector<std::string> names;
  for (const std::string& line : lines_of(listed.out))  // a line the suite's main printed is no case
    if (line.ends_with(": test")) names.push_back(line.substr(0, line.size() - 6));
  return names;
}

/// A serial run's pretty report against its approved file in tests/e2e/expected; on a mismatch
/// the actual output is written to <approved>.actual in the test's working directory.
void expect_approved_run(const std::string& suite, const std::string& approved) {
  const ProgramRun run = run_suite(suite, {"--test-threads", "1"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 101) << run.err;
  const std::string path = std::string(test_paths::expected_dir) + "/" + approved;
  const std::string actual = e2e::normalize_report(run.out);
  if (actual != e2e::normalize_report(e2e::read_file(path))) {
    std::ofstream(approved + ".actual", std::ios::binary) << actual;
    ADD_FAILURE() << "output differs from " << path << "; actual output written to " << approved << ".actual";
  }
}

/// How a JUnit report names a case: a name with "::" is split at its last one into a class name
/// and a name.
std::string junit_case(const std::string& name) {
  const std::size_t split = name.rfind("::");
  if (split == std::string::npos) return "classname=\"global\" name=\"" + name + "\"";
  return "classname=\"" + name.substr(0, split) + "\" name=\"" + name.substr(split + 2) + "\"";
}

/// Every listed case has its line in every format, each format's report is whole, and the
/// run ends with 101.
void expect_every_format_reports_every_case(const std::string& suite) {
  const std::vector<std::string> cases = listed_cases(suite);
  ASSERT_FALSE(cases.empty());
  const struct Format {
    const char* name;
    std::string case_mark;  ///< what precedes a case's name on its line
    std::string last_piece;
  } formats[] = {{"pretty", "test ", "test result: FAILED."},
                 {"json", "\"name\": \"", "{ \"type\": \"suite\", \"event\": \"failed\""},
                 {"junit", "name=\"", "</testsuites>"}};
  for (const Format& format : formats) {
    const ProgramRun run = run_suite(suite, {"-Z", "unstable-options", "--format", format.name, "--test-threads", "2"});
    ASSERT_FALSE(run.timed_out) << format.name;
    EXPECT_EQ(run.exit_status, 101) << format.name << run.err;
    EXPECT_NE(run.out.find(format.last_piece), std::string::npos) << format.name << run.out;
    for (const std::string& name : cases)
      EXPECT_NE(run.out.find(std::string(format.name) == "junit" ? junit_case(name) : format.case_mark + name),
                std::string::npos)
          << format.name << ": " << name;
  }
}

TEST(NeverDown, EveryFailureIsReportedAgainstItsCaseAndTheRunEnds) {
  expect_approved_run(test_programs::never_down_suite, "never_down_pretty.txt");
}

TEST(NeverDown, EveryFormatReportsEveryCase) { expect_every_format_reports_every_case(test_programs::never_down_suite); }

TEST(NeverDown, AFailureBeforeMainEndsTheProcessAsAFailedRun) {
  const ProgramRun run = run_suite(test_programs::never_down_suite, {"passes"}, {{"NEVER_DOWN_CHECK_BEFORE_MAIN", "1"}});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_NE(run.err.find("panicked at tests/sample/never_down_suite.cpp:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("error: a failure was raised before main: assertion `left == right` failed: 1 + 1 == 3: "
                         "checked before main"),
            std::string::npos)
      << run.err;
}

TEST(CaseFamilies, EachCaseIsReportedOnItsOwn) {
  expect_approved_run(test_programs::families_suite, "families_pretty.txt");
}

TEST(CaseFamilies, EveryFormatReportsEveryCase) { expect_every_format_reports_every_case(test_programs::families_suite); }

// A case of a family is listed with its value or its type in its name, and selected alone.
TEST(CaseFamilies, EachCaseIsListedAndSelectedByItsOwnName) {
  const std::vector<std::string> cases = listed_cases(test_programs::families_suite);
  for (const char* name : {"odd_primes/2", "odd_primes/3", "odd_primes/5", "greetings/0", "greetings/1", "int_sized/int",
                           "int_sized/std::string", "ledger_starts_opened", "triangle_has_3_sides",
                           "square_has_4_sides", "nested_namespace_case"})
    EXPECT_NE(std::find(cases.begin(), cases.end(), name), cases.end()) << name;
  for (const std::string& name : cases) {
    const ProgramRun alone = run_suite(test_programs::families_suite, {"--exact", name, "--test-threads", "1"});
    ASSERT_FALSE(alone.timed_out) << name;
    EXPECT_NE(alone.out.find("running 1 test\n"), std::string::npos) << name << alone.out;
    EXPECT_NE(alone.out.find("test " + name + " ... "), std::string::npos) << name << alone.out;
  }
}

// Serial cases among others on four threads: none ever finds another case beside it.
TEST(CaseFamilies, ASerialCaseNeverRunsBesideAnother) {
  for (int round = 0; round < 3; ++round) {
    const ProgramRun run =
        run_suite(test_programs::families_suite, {"shares_state", "runs_beside_others", "--test-threads", "4"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << "round " << round << "\n" << run.out;
  }
}

}  // namespace
