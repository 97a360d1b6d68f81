// Capture made complete: what cases print with C stdio, from threads they start with
// std::thread or std::async, and failures on those threads, run as a user runs a suite.

#include <gtest/gtest.h>

#include <algorithm>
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

// The text ends with its newline, so erasing it in without_note removes the whole line and leaves
// no empty one behind. The expected standard error further down uses it too.
constexpr const char* backtrace_note =
    "note: run with `GOLDEN_BACKTRACE=1` environment variable to display a backtrace\n";

// The stored report goes through the same normalize_report as the program's output, so both sides
// of a comparison have had the same replacements made.
std::string expected(const std::string& name) {
  return normalize_report(e2e::read_file(std::string(test_paths::expected_dir) + "/" + name));
}

/// The report split into each case's output block, without the empty lines that end it, and
/// the lines outside every block.
test_support::PrettyReport split_report(const std::string& report) {
  test_support::PrettyReport split = test_support::parse_pretty_report(report);
  split.blocks = test_support::trimmed_blocks(std::move(split.blocks));
  return split;
}

/// Only the first failure report in a process carries the backtrace note, wherever its case
/// landed; blocks are compared without it.
std::map<std::string, std::string> without_note(std::map<std::string, std::string> blocks) {
  // The map is a copy, so the caller's report keeps its note. A block without the note stays as it
  // is.
  for (auto& [name, text] : blocks)
    if (const auto note = text.find(backtrace_note); note != std::string::npos)
      text.erase(note, std::string(backtrace_note).size());
  return blocks;
}

ProgramOptions no_variables() { return ProgramOptions{}; }

std::vector<std::string> args(std::vector<std::string> list) { return list; }

// The concurrent case's lines come in any order; each must be whole and present once.
std::multiset<std::string> concurrent_lines_expected() {
  std::multiset<std::string> lines;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 50; ++i)
      for (const char* way : {"printf", "puts", "cout"})
        lines.insert(std::string(way) + " line " + std::to_string(t) + "." + std::to_string(i));
  return lines;
}

// Comparing multisets ignores order but still counts: a line that is lost, torn or printed twice
// makes the two sides differ.
std::multiset<std::string> multiset_of(const std::string& text) {
  const std::vector<std::string> lines = lines_of(text);
  return std::multiset<std::string>(lines.begin(), lines.end());
}

TEST(CaptureEndToEnd, SerialRunPutsEveryByteInItsOwnCasesBlock) {
  // Skipping concurrent_lines, whose lines have no fixed order, is what allows the whole report to
  // be compared with one stored text.
  const auto run = run_program(test_programs::capture_suite, args({"--test-threads", "1", "--show-output", "--skip", "concurrent"}),
                               no_variables());
  // Failures on helper threads fail their cases; the process lives on to the summary.
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(normalize_report(run.out), expected("capture_pretty_serial.txt"));
  // Whatever the cases write to standard error has to be in their blocks as well, so nothing may
  // be left on the program's own.
  EXPECT_EQ(run.err, "");
}

TEST(CaptureEndToEnd, ParallelRunsKeepEachCasesBytesAndWholeReportLines) {
  // A serial run of all eight cases supplies the reference blocks that each parallel run is
  // compared with.
  const auto serial = run_program(test_programs::capture_suite, args({"--test-threads", "1", "--show-output"}), no_variables());
  const test_support::PrettyReport serial_report = split_report(normalize_report(serial.out));
  // Has to stop the test here: at() in the next check throws when the block is missing.
  ASSERT_TRUE(serial_report.blocks.contains("concurrent_lines")) << serial.out;
  // This case starts its own threads, so even with one test thread its lines are compared without
  // regard to order.
  EXPECT_EQ(multiset_of(serial_report.blocks.at("concurrent_lines")), concurrent_lines_expected());

  // The stream-state cases change a shared stream object, which only serial runs may do.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto parallel = run_program(
        test_programs::capture_suite, args({"--test-threads", "4", "--show-output", "--skip", "stream_state"}), no_variables());
    EXPECT_EQ(parallel.exit_status, 101);
    EXPECT_EQ(parallel.err, "");
    test_support::PrettyReport report = split_report(normalize_report(parallel.out));
    EXPECT_EQ(multiset_of(report.blocks.at("concurrent_lines")), concurrent_lines_expected());

    // Copied afresh for each attempt, since the erasures below change it. The note is dropped on
    // both sides because either of the two failing cases may report first in a parallel run.
    std::map<std::string, std::string> expected_blocks = without_note(serial_report.blocks);
    // The serial run included the two stream-state cases and the parallel one skipped them, so
    // their blocks exist on the reference side only.
    expected_blocks.erase("stream_state_changes");
    expected_blocks.erase("stream_state_is_default");
    std::map<std::string, std::string> blocks = without_note(report.blocks);
    // Already compared above as a multiset; an exact comparison of this block would fail on line
    // order alone.
    expected_blocks.erase("concurrent_lines");
    blocks.erase("concurrent_lines");
    EXPECT_EQ(blocks, expected_blocks);

    // Every report line outside the blocks is whole: the result lines of the six cases in some
    // order, and the fixed lines around them.
    std::multiset<std::string> result_lines;
    // The prefix "test " also matches the summary, which begins "test result:", so seven lines are
    // collected for six cases.
    for (const std::string& line : report.other_lines)
      if (line.starts_with("test ")) result_lines.insert(line);
    // The counts add up over the eight cases of the program: 4 passed, 2 failed and 2 filtered out
    // by `--skip stream_state`.
    EXPECT_EQ(result_lines, (std::multiset<std::string>{
                                "test async_prints ... ok", "test concurrent_lines ... ok",
                                "test fails_on_plain_thread ... FAILED", "test prints_from_plain_thread ... ok",
                                "test prints_with_c_stdio ... ok", "test throws_on_plain_thread ... FAILED",
                                "test result: FAILED. 4 passed; 2 failed; 0 ignored; 0 measured; 2 filtered out; "
                                "finished in <time>s"}));
    // A set drops repeats, so lines that occur more than once, such as empty ones, are checked for
    // being known but not for how often they appear.
    std::set<std::string> other(report.other_lines.begin(), report.other_lines.end());
    for (const std::string& line : other) {
      static const std::set<std::string> fixed = {"",
                                                  "running 6 tests",
                                                  "successes:",
                                                  "failures:",
                                                  "    async_prints",
                                                  "    concurrent_lines",
                                                  "    prints_from_plain_thread",
                                                  "    prints_with_c_stdio",
                                                  "    fails_on_plain_thread",
                                                  "    throws_on_plain_thread"};
      EXPECT_TRUE(fixed.contains(line) || result_lines.contains(line)) << "torn or stray line: " << line;
    }
  }
}

TEST(CaptureEndToEnd, WithoutCaptureCStdioKeepsItsPlaceAmongTheReportLines) {
  // The names are given in the opposite order to the one the report shows below; the order of the
  // arguments does not decide the order of the run.
  const auto run = run_program(test_programs::capture_suite,
                               args({"--test-threads", "1", "--no-capture", "--exact", "prints_with_c_stdio",
                                     "prints_from_plain_thread"}),
                               no_variables());
  EXPECT_EQ(run.exit_status, 0);
  // With capture off, a case's output starts right after "... " on its result line, and "ok"
  // follows the last byte printed. The text from printf, cout, puts and fwrite must come out in
  // the order of the calls, although C stdio and iostreams are mixed.
  EXPECT_EQ(normalize_report(run.out),
            "\nrunning 2 tests\n"
            "test prints_from_plain_thread ... parent before\nprintf from the thread\nfputs from the thread\n"
            "parent after\nok\n"
            "test prints_with_c_stdio ... printf 1\ncout in between\nputs line\nfwrite bytes\nc\n"
            "fputs without a newline, then cout\nok\n"
            "\ntest result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 6 filtered out; finished in <time>s\n\n");
  // Standard error is collected apart from standard output, so only the order among these three
  // lines is checked, not their place in the report.
  EXPECT_EQ(run.err, "cerr from a thread's thread\nfprintf to stderr\ncerr after it\n");
}

TEST(CaptureEndToEnd, WithoutCaptureAFailureOnAThreadIsReportedOnStandardErrorAndTheRunGoesOn) {
  const auto run = run_program(test_programs::capture_suite,
                               args({"--test-threads", "1", "--no-capture", "--exact", "fails_on_plain_thread",
                                     "throws_on_plain_thread"}),
                               no_variables());
  EXPECT_EQ(run.exit_status, 101);
  // "after the join" shows that the case carries on once its helper thread has failed, and is
  // marked FAILED only at its end. The first "failures:" heading has nothing under it, because the
  // messages went to standard error as they happened.
  EXPECT_EQ(normalize_report(run.out),
            "\nrunning 2 tests\n"
            "test fails_on_plain_thread ... before the thread\nthe thread checks\nafter the join\nFAILED\n"
            "test throws_on_plain_thread ... the case goes on\nFAILED\n"
            "\nfailures:\n\nfailures:\n    fails_on_plain_thread\n    throws_on_plain_thread\n"
            "\ntest result: FAILED. 0 passed; 2 failed; 0 ignored; 0 measured; 6 filtered out; finished in <time>s\n\n");
  // Both sides are normalized, so the thread number written here need not be the real one. Only
  // the first report has the backtrace note, and the escaped exception has no source position,
  // hence `<unknown>:0:0`.
  EXPECT_EQ(normalize_report(run.err),
            normalize_report("\nthread '<unnamed>' (1) panicked at tests/sample/capture_suite.cpp:56:17:\n"
                             "checked on a helper thread\n" +
                             std::string(backtrace_note) +
                             "\nthread '<unnamed>' (1) panicked at <unknown>:0:0:\n"
                             "uncaught exception of type std::runtime_error: not caught on the thread\n"));
}

TEST(CaptureEndToEnd, StreamStateOfOneCaseDoesNotReachTheNext) {
  // One test thread makes the two cases run one after the other in the same process, where changed
  // stream settings could carry over.
  const auto run = run_program(test_programs::capture_suite,
                               args({"--test-threads", "1", "--show-output", "--exact", "stream_state_changes",
                                     "stream_state_is_default"}),
                               no_variables());
  EXPECT_EQ(run.exit_status, 0);
  const test_support::PrettyReport report = split_report(run.out);
  ASSERT_TRUE(report.blocks.contains("stream_state_changes")) << run.out;
  // These are the numbers of the next case in other formats: 0xff is 255, 0x12d687 is 1234567 with
  // a comma between groups of three digits, and 1.50 is 1.5 with two decimals.
  EXPECT_EQ(report.blocks.at("stream_state_changes"), "0xff 0x12d,687 1.50\nstream failed: yes\n");
  ASSERT_TRUE(report.blocks.contains("stream_state_is_default")) << run.out;
  // If hex, grouping, precision or the failed state were still in force, this line would look like
  // the one above or be missing.
  EXPECT_EQ(report.blocks.at("stream_state_is_default"), "255 1234567 1.5\n");
}

}  // namespace
