// The runner as a user meets it: the sample suites run as processes, their whole outputs
// compared with approved files in tests/e2e/expected (times and thread ids normalised).

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/program_run.h"
#include "tests/support/pretty_report.h"
#include "tests/support/lines.h"

namespace {

using test_support::lines_of;

using e2e::normalize_report;
using e2e::ProgramOptions;
using e2e::run_program;

// The approved file is normalised like the actual output. Otherwise a build that turns failure
// columns into "<col>" would never match the real columns stored in the file.
std::string expected(const std::string& name) {
  return normalize_report(e2e::read_file(std::string(test_paths::expected_dir) + "/" + name));
}

ProgramOptions threads(int count, std::map<std::string, std::optional<std::string>> more = {}) {
  ProgramOptions options;
  // The count is written after the other variables are moved in, so it wins over a GOLDEN_THREADS
  // among them.
  options.env = std::move(more);
  options.env["GOLDEN_THREADS"] = std::to_string(count);
  return options;
}

/// The captured-output block of each case in a results section, keyed by case name.
std::map<std::string, std::string> output_blocks(const std::string& report) {
  return test_support::trimmed_blocks(test_support::parse_pretty_report(report).blocks);
}

// The search goes on one character after the start of a match, so overlapping matches count: "aa"
// is found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(RunnerEndToEnd, SerialPrettyReportOfEveryOutcome) {
  const auto run = run_program(test_programs::sample_suite, {}, threads(1));
  // The runner exits with 101 when a case fails, but also when a bad setting stops the run. The
  // status alone does not tell the two apart, so the tests compare the text as well.
  EXPECT_EQ(run.exit_status, 101);
  // One thread keeps the cases in registry order; with more, the order of the lines could change
  // from run to run and a whole-file comparison would not hold.
  EXPECT_EQ(normalize_report(run.out), expected("sample_pretty_serial.txt"));
  // Raised after the record was sent, so capture had ended: the report goes to standard error.
  EXPECT_EQ(normalize_report(run.err),
            normalize_report("\nthread 'panics_after_reporting_success' (1) panicked at "
                             "tests/sample/sample_suite.cpp:69:43:\nfailed while the thread ended\n"));
}

TEST(RunnerEndToEnd, ParallelRunIsolatesEachCasesOutput) {
  const auto serial = run_program(test_programs::sample_suite, {}, threads(1));
  const auto parallel = run_program(test_programs::sample_suite, {}, threads(4));
  EXPECT_EQ(parallel.exit_status, 101);

  // The same result lines, in completion order rather than registry order.
  auto result_lines = [](const std::string& report) {
    // A multiset drops the order but keeps repeats, so a result line printed twice in one run
    // still shows as a difference.
    std::multiset<std::string> lines;
    // The summary, "test result: ...", also starts with "test ", so the totals are compared too.
    // Its time has been normalised by then.
    for (const std::string& line : lines_of(report))
      if (line.rfind("test ", 0) == 0) lines.insert(line);
    return lines;
  };
  EXPECT_EQ(result_lines(normalize_report(parallel.out)), result_lines(normalize_report(serial.out)));

  // Each case's block holds its own output and nothing else; only the first report in the
  // process carries the backtrace note, wherever that case landed.
  auto without_note = [](std::map<std::string, std::string> blocks) {
    for (auto& [name, text] : blocks) {
      const auto note = text.find("note: run with `GOLDEN_BACKTRACE=1`");
      // Erases the note with its newline: a note at 10 whose line ends at 80 loses 71 characters.
      // When no newline follows a note that is past position 0, the count wraps to a huge number
      // and erase takes the rest of the block.
      if (note != std::string::npos) text.erase(note, text.find('\n', note) - note + 1);
    }
    return blocks;
  };
  EXPECT_EQ(without_note(output_blocks(normalize_report(parallel.out))),
            without_note(output_blocks(normalize_report(serial.out))));
  // Counted in the raw report, because the comparison above strips the note and would hide a
  // second one.
  EXPECT_EQ(count_of(parallel.out, "note: run with `GOLDEN_BACKTRACE=1` environment variable"), 1u);
}

TEST(RunnerEndToEnd, OutputOfAThreadStartedByACaseLandsInThatCase) {
  const auto run = run_program(test_programs::sample_suite, {}, threads(4));
  const auto blocks = output_blocks(run.out);
  // An assertion that ends the test here, since at() below would throw if the case had no block.
  ASSERT_TRUE(blocks.contains("fails_after_thread_prints"));
  EXPECT_NE(blocks.at("fails_after_thread_prints").find("child output lands in this case\n"), std::string::npos);
  // Passing cases' output is captured and not shown.
  EXPECT_EQ(run.out.find("from child thread"), std::string::npos);
  EXPECT_EQ(run.err.find("from child thread"), std::string::npos);
}

// The notice keeps its wording of 60 seconds whatever the variables say. The 1500 given here is
// three times the 500, so a notice repeated in every period would push the count above one.
TEST(RunnerEndToEnd, LongRunningNoticeOncePerSlowCaseInParallelOnly) {
  const std::map<std::string, std::optional<std::string>> slow = {{"SAMPLE_SLOW_MS", "1500"},
                                                                   {"SAMPLE_LONG_RUNNING_MS", "500"}};
  const auto parallel = run_program(test_programs::sample_suite, {}, threads(2, slow));
  EXPECT_EQ(count_of(parallel.out, "has been running for over 60 seconds"), 1u) << parallel.out;
  // The first count covers notices for whichever case, this one those for `slow`; both being 1
  // means that no other case got a notice.
  EXPECT_EQ(count_of(parallel.out, "test slow has been running for over 60 seconds\n"), 1u);
  // The notice comes before the case's result.
  EXPECT_LT(parallel.out.find("test slow has been running"), parallel.out.find("test slow ... ok"));

  const auto serial = run_program(test_programs::sample_suite, {}, threads(1, slow));
  EXPECT_EQ(count_of(serial.out, "has been running for over"), 0u);
}

// The first failure is still captured and reaches standard output with the flush, while the
// second, raised during unwinding, is reported on standard error. The process dies inside the
// case, so the expected output has neither a result nor a summary line.
TEST(RunnerEndToEnd, UncatchableFailureFlushesCapturedOutputFirst) {
  const auto run = run_program(test_programs::abort_suite, {}, threads(1));
  EXPECT_EQ(run.signal, SIGABRT);
  EXPECT_EQ(normalize_report(run.out),
            normalize_report("\nrunning 1 test\ntest aborts ... printed before the abort\n\n"
                             "thread 'aborts' (1) panicked at tests/sample/abort_suite.cpp:21:15:\nfirst failure\n"
                             "note: run with `GOLDEN_BACKTRACE=1` environment variable to display a backtrace\n"));
  // rfind with position 0 tests for a prefix. The stack frames that follow depend on the build and
  // are not compared.
  EXPECT_EQ(normalize_report(run.err).rfind(
                normalize_report("\nthread 'aborts' (1) panicked at tests/sample/abort_suite.cpp:13:55:\n"
                                 "second failure while unwinding\nstack backtrace:\n"),
                0),
            0u)
      << run.err;
}

// 200 results make two full rows of 87, with the running totals 87 and 174, and a last row of 26
// without a total. Two threads do no harm here, as a dot does not say which case it stands for.
TEST(RunnerEndToEnd, TerseLinesBreakEvery87Results) {
  const auto run = run_program(test_programs::generated_suite, {"-q"}, threads(2, {{"SAMPLE_CASE_COUNT", "200"}}));
  EXPECT_EQ(run.exit_status, 0);
  const std::string dots = std::string(87, '.');
  EXPECT_EQ(normalize_report(run.out), "\nrunning 200 tests\n" + dots + " 87/200\n" + dots + " 174/200\n" +
                                           std::string(26, '.') +
                                           "\ntest result: ok. 200 passed; 0 failed; 0 ignored; 0 measured; "
                                           "0 filtered out; finished in <time>s\n\n");
}

TEST(RunnerEndToEnd, SerialTerseReportOfEveryOutcome) {
  const auto run = run_program(test_programs::sample_suite, {"-q"}, threads(1));
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(normalize_report(run.out), expected("sample_terse_serial.txt"));
}

// With one thread the three cases run in the order compile_only_case, fails_check, passes. The
// second fails, so `passes` gets no line and is in none of the totals: 1 passed and 1 failed out
// of 3, while the 22 filtered out are the rest of the suite's 25.
TEST(RunnerEndToEnd, FailFastStopsAfterTheFirstFailureReported) {
  ProgramOptions options = threads(1, {{"GOLDEN_EXPERIMENTAL", ""}});
  const auto run = run_program(
      test_programs::sample_suite, {"-Z", "unstable-options", "--fail-fast", "--exact", "compile_only_case", "fails_check", "passes"},
      options);
  EXPECT_EQ(run.exit_status, 101);
  // The literal 0.00s is normalised along with the rest of the expected text, so the real duration
  // does not matter.
  EXPECT_EQ(normalize_report(run.out),
            normalize_report("\nrunning 3 tests\n"
                             "test compile_only_case - compile ... ok\n"
                             "test fails_check ... FAILED\n\nfailures:\n\n---- fails_check stdout ----\n"
                             "about to check\n\nthread 'fails_check' (1) panicked at tests/sample/sample_suite.cpp:32:15:\n"
                             "expected 1 to equal 2\n"
                             "note: run with `GOLDEN_BACKTRACE=1` environment variable to display a backtrace\n\n\n"
                             "failures:\n    fails_check\n\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; "
                             "0 measured; 22 filtered out; finished in 0.00s\n\n"));
}

TEST(RunnerEndToEnd, LogFileGetsALinePerReportedCase) {
  const std::string log = ::testing::TempDir() + "runner_e2e_log.txt";
  const auto run = run_program(test_programs::sample_suite, {"--logfile", log, "--exact", "passes", "ignored_with_reason",
                                              "should_panic_unmet", "fails_check"},
                               threads(1));
  EXPECT_EQ(run.exit_status, 101);
  // The warning has no newline of its own; the one that opens the report ends its line.
  EXPECT_EQ(run.out.rfind("warning: `--logfile` is deprecated\nrunning 4 tests\n", 0), 0u) << run.out;
  // The lines follow the order in which the cases ran, not that of the arguments. The path is the
  // same in every run of this test and the file is not removed, so the exact comparison also
  // relies on the program replacing an older log.
  EXPECT_EQ(e2e::read_file(log),
            "failed fails_check\n"
            "ignored: slow ignored_with_reason\n"
            "ok passes\n"
            "failed: test did not panic as expected at tests/sample/sample_suite.cpp:43:13 should_panic_unmet\n");
}

TEST(RunnerEndToEnd, UnusableLogFileStopsTheRunBeforeAnyReport) {
  const auto run = run_program(test_programs::sample_suite, {"--logfile", "/nonexistent-dir/log.txt"}, threads(1));
  EXPECT_EQ(run.exit_status, 101);
  // The warning is written before the log file is opened, so it is all that standard output holds
  // when opening fails.
  EXPECT_EQ(run.out, "warning: `--logfile` is deprecated");
  EXPECT_EQ(run.err.rfind("error: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("No such file or directory (os error 2)\n"), std::string::npos) << run.err;
}

TEST(RunnerEndToEnd, ColourAlwaysWithoutATerminalWritesOnlyText) {
  // No TERM: the console kind is used, and with standard output in a file it sets no attribute.
  for (const char* choice : {"always", "never"}) {
    const auto run = run_program(test_programs::sample_suite, {"--color", choice, "passes"}, threads(1));
    // The escape character starts the terminal's colour sequences, so its absence shows that none
    // was written.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << choice;
    EXPECT_NE(run.out.find("test passes ... ok\n"), std::string::npos) << choice;
  }
}

TEST(RunnerEndToEnd, WithoutCaptureCasesPrintStraightToTheConsole) {
  // The flag and the variable are two ways to turn capture off, and each must give the same
  // output. The null pointer marks the round that leaves the variable unset.
  for (const auto& [args, env] : {std::pair<std::vector<std::string>, const char*>{{"--no-capture"}, nullptr},
                                  {{}, "1"}}) {
    ProgramOptions options = threads(1);
    if (env) options.env["GOLDEN_NO_CAPTURE"] = env;
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--exact", "passes", "fails_check"});
    const auto run = run_program(test_programs::sample_suite, all, options);
    EXPECT_EQ(run.exit_status, 101);
    // Printed while the case runs, so it stands between the case line and its result.
    EXPECT_EQ(normalize_report(run.out),
              "\nrunning 2 tests\ntest fails_check ... about to check\nFAILED\ntest passes ... hello from passes\nok\n"
              "\nfailures:\n\nfailures:\n    fails_check\n\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; "
              "0 measured; 23 filtered out; finished in <time>s\n\n");
    // Without capture the failure report goes straight to standard error, which is why the first
    // "failures:" heading on standard output has no block under it.
    EXPECT_EQ(normalize_report(run.err),
              normalize_report("\nthread 'fails_check' (1) panicked at tests/sample/sample_suite.cpp:32:15:\n"
                               "expected 1 to equal 2\n"
                               "note: run with `GOLDEN_BACKTRACE=1` environment variable to display a backtrace\n"));
  }
}

// The value counts, not just the presence of the variable: "1" turns capture off in the test
// above, while "0" leaves it on.
TEST(RunnerEndToEnd, CaptureVariableZeroKeepsCapture) {
  ProgramOptions options = threads(1, {{"GOLDEN_NO_CAPTURE", "0"}});
  const auto run = run_program(test_programs::sample_suite, {"--exact", "passes"}, options);
  EXPECT_EQ(run.out.find("hello from passes"), std::string::npos);
}

TEST(RunnerEndToEnd, BacktraceVariableReplacesTheNoteWithAStackTrace) {
  ProgramOptions options = threads(1, {{"GOLDEN_BACKTRACE", "1"}});
  const auto run = run_program(test_programs::sample_suite, {"--exact", "fails_check"}, options);
  EXPECT_EQ(run.out.find("note: run with"), std::string::npos);
  // The trace must directly follow the failure message, where the note would stand. The check
  // stops at the number of the first frame, as names and addresses differ between builds.
  const auto trace = run.out.find("expected 1 to equal 2\nstack backtrace:\n  0: ");
  EXPECT_NE(trace, std::string::npos) << run.out;
}

TEST(RunnerEndToEnd, PassingRunExitsZeroAndCountsCases) {
  struct Case {
    const char* count;
    const char* running_line;
  };
  // The counts cover an empty suite, which still passes with status 0, the singular "1 test" and
  // the plural.
  for (const Case& c : {Case{"0", "\nrunning 0 tests\n"}, Case{"1", "\nrunning 1 test\n"}, Case{"3", "\nrunning 3 tests\n"}}) {
    const auto run = run_program(test_programs::generated_suite, {}, threads(1, {{"SAMPLE_CASE_COUNT", c.count}}));
    EXPECT_EQ(run.exit_status, 0) << c.count;
    EXPECT_EQ(run.out.rfind(c.running_line, 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\ntest result: ok. " + std::string(c.count) +
                           " passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in "),
              std::string::npos);
    EXPECT_TRUE(run.err.empty());
  }
}

TEST(RunnerEndToEnd, MalformedThreadCountStopsTheRun) {
  // Zero, a word, a negative number, no text at all and a number too large for 64 bits must all be
  // refused with the same message.
  for (const char* value : {"0", "abc", "-1", "", "99999999999999999999999"}) {
    ProgramOptions options;
    // Set directly, because threads() takes an int and could not pass on such text.
    options.env["GOLDEN_THREADS"] = value;
    const auto run = run_program(test_programs::sample_suite, {}, options);
    EXPECT_EQ(run.exit_status, 101) << value;
    EXPECT_EQ(run.out, "") << value;
    // The check ends at the opening parenthesis because the thread id after it varies.
    EXPECT_NE(run.err.find("\nthread 'main' ("), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string("\nGOLDEN_THREADS is `") + value + "`, should be a positive integer.\n"),
              std::string::npos)
        << run.err;
  }
}

TEST(RunnerEndToEnd, ThreadCountWithPlusSignIsAccepted) {
  ProgramOptions options;
  // A leading plus is read as part of the number, unlike the minus of "-1", which the test above
  // expects to be refused.
  options.env["GOLDEN_THREADS"] = "+2";
  options.env["SAMPLE_CASE_COUNT"] = "2";
  const auto run = run_program(test_programs::generated_suite, {}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
}

}  // namespace
