// Cases that skip at run time as a user meets them: the skip suite run as a process in every
// report format, whole outputs compared with approved files in tests/e2e/expected (times,
// thread ids and failure columns normalised). A skip must read exactly as a case ignored by
// its mark with the same reason does, so the suite holds one of those beside the skips.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/program_run.h"
#include "tests/support/lines.h"

namespace {

using test_support::lines_of;

using e2e::normalize_report;
using e2e::ProgramOptions;
using e2e::ProgramRun;
using e2e::run_program;

using Env = std::map<std::string, std::optional<std::string>>;

// The case ignored by its mark, and the case that skips on its own thread with the same reason.
constexpr const char* marked = "ignored_by_its_mark";
constexpr const char* skipped = "skips_on_its_own_thread";

// Failure locations lose their line and column, so that editing the suite does not move every
// expectation.
std::string normalize(const std::string& text) {
  static const std::regex location(R"(tests/sample/skip_suite\.cpp:[0-9]+:([0-9]+|<col>))");
  static const std::regex junit_time(R"( time="[0-9.]+")");
  static const std::regex json_time(R"("exec_time": [0-9.]+)");
  std::string out = std::regex_replace(normalize_report(text), location, "tests/sample/skip_suite.cpp:<line>:<col>");
  out = std::regex_replace(out, junit_time, R"( time="<time>")");
  return std::regex_replace(out, json_time, R"("exec_time": <time>)");
}

/// Compares with an approved file; on a mismatch the actual output is written beside the
/// test's working directory as <name>.actual for review.
void expect_approved(const std::string& actual, const std::string& name) {
  const std::string path = std::string(test_paths::expected_dir) + "/" + name;
  const std::string approved = normalize(e2e::read_file(path));
  if (approved == actual) return;
  std::ofstream(name + ".actual", std::ios::binary) << actual;
  ADD_FAILURE() << "output differs from " << path << "; actual output written to " << name << ".actual";
}

ProgramRun run_suite(const std::vector<std::string>& args, const std::string& threads = "1", Env env = {}) {
  ProgramOptions options;
  options.env = std::move(env);
  options.env["GOLDEN_THREADS"] = threads;
  options.env["GOLDEN_EXPERIMENTAL"] = "1";
  return run_program(test_programs::skip_suite, args, options);
}

/// The one line of `text` that holds `piece`, with the case name `name` in it replaced by
/// "<case>"; empty when there is not exactly one.
std::string line_of_case(const std::string& text, const std::string& piece, const std::string& name) {
  std::vector<std::string> found;
  for (const std::string& line : lines_of(text))
    if (line.find(piece) != std::string::npos) found.push_back(line);
  if (found.size() != 1) return {};
  std::string line = found.front();
  line.replace(line.find(name), name.size(), "<case>");
  return line;
}

/// How many cases the suite registers.
std::size_t case_count() {
  const ProgramRun run = run_program(test_programs::skip_suite, {"--list", "--format", "terse"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return lines_of(run.out).size();
}

std::string filtered_out(std::size_t selected) { return std::to_string(case_count() - selected) + " filtered out"; }

TEST(SkipEndToEnd, PrettyReportShowsSkipsAsIgnoredWithTheirReasons) {
  const ProgramRun run = run_suite({});
  EXPECT_EQ(run.exit_status, 101) << "three cases fail: a failure wins over a skip";
  // A failure after the case's record was sent has no capture left: it goes to standard error.
  EXPECT_EQ(normalize(run.err), "\nthread 'panics_after_skipping' (<tid>) panicked at "
                                "tests/sample/skip_suite.cpp:<line>:<col>:\nfailed while the thread ended\n");
  expect_approved(normalize(run.out), "skip_pretty_serial.txt");
}

TEST(SkipEndToEnd, TerseReportShowsSkipsAsIgnored) {
  const ProgramRun run = run_suite({"-q"});
  EXPECT_EQ(run.exit_status, 101);
  expect_approved(normalize(run.out), "skip_terse_serial.txt");
}

TEST(SkipEndToEnd, JsonStreamHasIgnoredEventsWithTheirReasons) {
  const ProgramRun run = run_suite({"-Z", "unstable-options", "--format", "json"});
  EXPECT_EQ(run.exit_status, 101);
  expect_approved(normalize(run.out), "skip_json_serial.txt");
}

TEST(SkipEndToEnd, JunitCountsSkipsAsSkipped) {
  const ProgramRun run = run_suite({"-Z", "unstable-options", "--format", "junit"});
  EXPECT_EQ(run.exit_status, 101);
  expect_approved(normalize(run.out), "skip_junit.xml");
}

// The same reason gives the same line, in every format and in the log file, whether the case
// was ignored by its mark or skipped at run time.
TEST(SkipEndToEnd, ASkipReadsExactlyAsAnIgnoredCaseWithThatReason) {
  const std::string log = ::testing::TempDir() + "skip_e2e_log.txt";
  struct Format {
    std::vector<std::string> args;
    std::string marked_piece;
    std::string skipped_piece;
  };
  const std::vector<Format> formats = {
      {{"--logfile", log}, "", ""},
      {{}, std::string(marked) + " ...", std::string(skipped) + " ..."},
      {{"-Z", "unstable-options", "--format", "json"}, std::string("\"") + marked + "\", \"event\"",
       std::string("\"") + skipped + "\", \"event\""},
  };
  for (const Format& format : formats) {
    std::vector<std::string> args = format.args;
    args.insert(args.end(), {"--exact", marked, skipped});
    const ProgramRun run = run_suite(args);
    EXPECT_EQ(run.exit_status, 0) << run.out;
    if (format.marked_piece.empty()) continue;
    const std::string marked_line = line_of_case(run.out, format.marked_piece, marked);
    EXPECT_NE(marked_line, "") << run.out;
    EXPECT_NE(marked_line.find("no bash here"), std::string::npos) << marked_line;
    EXPECT_EQ(line_of_case(run.out, format.skipped_piece, skipped), marked_line) << run.out;
  }
  const std::vector<std::string> logged = lines_of(e2e::read_file(log));
  EXPECT_EQ(logged, (std::vector<std::string>{std::string("ignored: no bash here ") + marked,
                                              std::string("ignored: no bash here ") + skipped}));
}

// Nothing but skips: the run passes, as one with only ignored cases does, and what a skipped
// case printed is not shown, even with --show-output.
TEST(SkipEndToEnd, ARunOfOnlySkipsPassesAndCountsThemIgnored) {
  const ProgramRun run = run_suite({"skips", "--show-output"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(run.out.find("looked for bash"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("test result: ok. 0 passed; 0 failed; 7 ignored; 0 measured; " + filtered_out(7) + ";"),
            std::string::npos)
      << run.out;
}

TEST(SkipEndToEnd, TerseNamesTheReasonOfTheOnlyCaseAsForAMarkedOne) {
  for (const char* name : {marked, skipped}) {
    const ProgramRun run = run_suite({"-q", "--exact", name});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(normalize(run.out), "\nrunning 1 test\ni\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; " +
                                      filtered_out(1) + "; finished in <time>s\n\ntest: " +
                                      std::string(name) + ", ignore_message: no bash here\n\n");
  }
}

// A benchmark that skips while being measured is ignored, not measured.
TEST(SkipEndToEnd, ABenchmarkThatSkipsIsIgnoredInBenchmarkMode) {
  const ProgramRun run = run_suite({"--bench", "--exact", "bench_skips"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(normalize(run.out), "\nrunning 1 test\ntest bench_skips ... ignored, no bash here\n\ntest result: ok. 0 "
                                "passed; 0 failed; 1 ignored; 0 measured; " +
                                    filtered_out(1) + "; finished in <time>s\n\n");
}

// Run in parallel, every case ends as it does in a serial run.
TEST(SkipEndToEnd, ParallelRunGivesTheSerialResults) {
  const auto result_lines = [](const std::string& report) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(report))
      if (line.starts_with("test ") && !line.starts_with("test result: ")) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const ProgramRun serial = run_suite({});
  const ProgramRun parallel = run_suite({}, "4");
  EXPECT_EQ(parallel.exit_status, 101);
  EXPECT_EQ(result_lines(parallel.out), result_lines(serial.out)) << parallel.out;
  EXPECT_EQ(result_lines(serial.out).size(), case_count()) << serial.out;
}

}  // namespace
