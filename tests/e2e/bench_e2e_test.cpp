// Benchmark mode as a user meets it: the sample suite's three benchmark functions
// (timed_checksum measures and sets bytes per iteration, timed_never_measures never measures,
// timed_fails fails after measuring) run with and without --bench. Measured numbers vary from
// run to run, so they are checked by pattern and then masked before whole reports are compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/program_run.h"

namespace {

using e2e::normalize_report;
using e2e::ProgramOptions;
using e2e::run_program;

ProgramOptions threads(int count) {
  ProgramOptions options;
  options.env["GOLDEN_THREADS"] = std::to_string(count);
  return options;
}

/// One benchmark result as the report wrote it.
struct BenchLine {
  std::string median_field;  ///< the median with its alignment padding
  double median = 0;
  double spread = 0;
  std::optional<std::uint64_t> throughput;
};

double parse_thousands(const std::string& text) {
  std::string digits;
  std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char c) { return c != ','; });
  return std::stod(digits);
}

/// Checks every "bench: ..." text in a report against the result format, collects the
/// numbers, and replaces them with <median>, <spread> and <mbps> so that the rest of the report
/// can be compared exactly.
std::string mask_bench_numbers(const std::string& report, std::vector<BenchLine>& found) {
  // Groups of three digits after the first; the last group may read 1000 when the units
  // rounded up, since rounding happens after the groups are cut.
  static const std::string number = R"((?:[0-9]{1,3}(?:,[0-9]{3})*(?:,1000)?|1000)\.[0-9]{2})";
  static const std::regex bench("bench: ( *(" + number + ")) ns/iter \\(\\+/- (" + number +
                                ")\\)(?: = ([0-9]+) MB/s)?");
  std::string masked;
  auto rest = report.cbegin();
  for (std::sregex_iterator it(report.begin(), report.end(), bench), end; it != end; ++it) {
    const std::smatch& m = *it;
    BenchLine line;
    line.median_field = m[1];
    line.median = parse_thousands(m[2]);
    line.spread = parse_thousands(m[3]);
    if (m[4].matched) line.throughput = std::stoull(m[4]);
    found.push_back(line);
    masked.append(rest, m[0].first);
    masked += "bench: <median> ns/iter (+/- <spread>)";
    if (line.throughput) masked += " = <mbps> MB/s";
    rest = m[0].second;
  }
  masked.append(rest, report.cend());
  return masked;
}

/// The median is right-aligned in 14 characters.
void expect_aligned(const BenchLine& line) {
  const std::string digits = line.median_field.substr(line.median_field.find_first_not_of(' '));
  EXPECT_EQ(line.median_field.size(), std::max<std::size_t>(14, digits.size())) << line.median_field;
}

/// timed_checksum: a real measurement of 4096 bytes per iteration.
void expect_checksum_measurement(const BenchLine& line) {
  expect_aligned(line);
  EXPECT_GT(line.median, 0.0);
  EXPECT_GE(line.spread, 0.0);
  ASSERT_TRUE(line.throughput.has_value()) << "bytes_per_iteration was set";
  // MB/s = bytes * 1000 / whole ns of the median. The report rounds the median to two
  // decimals, so its whole nanoseconds are known only within that rounding.
  const auto whole = [](double ns) { return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(ns)); };
  EXPECT_LE(*line.throughput, 4096u * 1000u / whole(line.median - 0.005)) << line.median;
  EXPECT_GE(*line.throughput, 4096u * 1000u / whole(line.median + 0.005)) << line.median;
}

/// timed_never_measures: the summary of the single sample 0 and no throughput.
void expect_never_measured(const BenchLine& line) {
  EXPECT_EQ(line.median_field, "          0.00");
  EXPECT_EQ(line.spread, 0.0);
  EXPECT_FALSE(line.throughput.has_value()) << "no measurement, no throughput";
}

// The failure is raised on the runner's main thread, where benchmarks run.
const std::string timed_fails_block =
    "---- timed_fails stdout ----\n"
    "checking the benchmark input\n"
    "\n"
    "thread 'main' (1) panicked at tests/sample/sample_suite.cpp:124:15:\n"
    "benchmark input is broken\n"
    "note: run with `GOLDEN_BACKTRACE=1` environment variable to display a backtrace\n";

TEST(BenchEndToEnd, PrettyReportPadsNamesAndShowsMeasurements) {
  // Serial and parallel reports agree: benchmarks always run one at a time after the tests.
  for (int thread_count : {1, 2}) {
    const auto run = run_program(test_programs::sample_suite, {"--bench", "timed_"}, threads(thread_count));
    EXPECT_EQ(run.exit_status, 101) << thread_count;
    std::vector<BenchLine> lines;
    const std::string masked = mask_bench_numbers(normalize_report(run.out), lines);
    EXPECT_EQ(masked,
              normalize_report(
                  "\nrunning 3 tests\n"
                  "test timed_checksum       ... bench: <median> ns/iter (+/- <spread>) = <mbps> MB/s\n"
                  "test timed_fails          ... FAILED\n"
                  "test timed_never_measures ... bench: <median> ns/iter (+/- <spread>)\n"
                  "\nfailures:\n\n" +
                  timed_fails_block +
                  "\n\nfailures:\n    timed_fails\n"
                  "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 2 measured; 22 filtered out; "
                  "finished in 0.00s\n\n"))
        << run.out;
    ASSERT_EQ(lines.size(), 2u) << run.out;
    expect_checksum_measurement(lines[0]);
    expect_never_measured(lines[1]);
    EXPECT_EQ(run.err, "");
  }
}

TEST(BenchEndToEnd, TerseReportWritesTheCaseLineBeforeEachBenchmark) {
  const auto run = run_program(test_programs::sample_suite, {"--bench", "-q", "timed_"}, threads(1));
  EXPECT_EQ(run.exit_status, 101);
  std::vector<BenchLine> lines;
  const std::string masked = mask_bench_numbers(normalize_report(run.out), lines);
  // A failing benchmark's case line is already written when its terse failure line follows.
  EXPECT_EQ(masked, normalize_report(
                        "\nrunning 3 tests\n"
                        "test timed_checksum       ... bench: <median> ns/iter (+/- <spread>) = <mbps> MB/s\n"
                        "test timed_fails          ... timed_fails --- FAILED\n"
                        "test timed_never_measures ... bench: <median> ns/iter (+/- <spread>)\n"
                        "\nfailures:\n\n" +
                        timed_fails_block +
                        "\n\nfailures:\n    timed_fails\n"
                        "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 2 measured; 22 filtered out; "
                        "finished in 0.00s\n\n"))
      << run.out;
  ASSERT_EQ(lines.size(), 2u) << run.out;
  expect_checksum_measurement(lines[0]);
  expect_never_measured(lines[1]);
}

TEST(BenchEndToEnd, NamesArePaddedToTheLongestRegisteredBenchmarkEvenWhenNotSelected) {
  const auto run = run_program(test_programs::sample_suite, {"--bench", "timed_checksum"}, threads(1));
  EXPECT_EQ(run.exit_status, 0) << run.out;
  std::vector<BenchLine> lines;
  const std::string masked = mask_bench_numbers(normalize_report(run.out), lines);
  EXPECT_EQ(masked, normalize_report(
                        "\nrunning 1 test\n"
                        "test timed_checksum       ... bench: <median> ns/iter (+/- <spread>) = <mbps> MB/s\n"
                        "\ntest result: ok. 0 passed; 0 failed; 0 ignored; 1 measured; 24 filtered out; "
                        "finished in 0.00s\n\n"));
  ASSERT_EQ(lines.size(), 1u);
  expect_checksum_measurement(lines[0]);
}

TEST(BenchEndToEnd, BenchModeIgnoresOrdinaryCasesAndMeasuresBenchmarksAfterThem) {
  const auto run = run_program(test_programs::sample_suite, {"--bench"}, threads(2));
  EXPECT_EQ(run.exit_status, 101);
  std::vector<BenchLine> lines;
  const std::string masked = mask_bench_numbers(normalize_report(run.out), lines);

  std::vector<std::string> results;
  std::istringstream in(masked);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("test ", 0) == 0 && line.rfind("test result: ", 0) != 0) results.push_back(line);
  ASSERT_EQ(results.size(), 25u) << run.out;
  static const std::regex ignored(R"(test .* \.\.\. ignored(, slow)?)");
  for (std::size_t i = 0; i < 22; ++i) EXPECT_TRUE(std::regex_match(results[i], ignored)) << results[i];
  EXPECT_EQ(results[22],
            "test timed_checksum       ... bench: <median> ns/iter (+/- <spread>) = <mbps> MB/s");
  EXPECT_EQ(results[23], "test timed_fails          ... FAILED");
  EXPECT_EQ(results[24], "test timed_never_measures ... bench: <median> ns/iter (+/- <spread>)");
  EXPECT_NE(masked.find("\nrunning 25 tests\n"), std::string::npos);
  EXPECT_NE(
      masked.find("\ntest result: FAILED. 0 passed; 1 failed; 22 ignored; 2 measured; 0 filtered out; "),
      std::string::npos)
      << run.out;
}

// The JSON and JUnit formats sit behind the experimental gate.
ProgramOptions experimental(int thread_count) {
  ProgramOptions options = threads(thread_count);
  options.env["GOLDEN_EXPERIMENTAL"] = "";
  return options;
}

/// The shortest plain decimal form of a double: no exponent, no trailing zeros, no point when
/// integral.
bool is_plain_decimal(const std::string& text) {
  static const std::regex plain(R"((0|[1-9][0-9]*)(\.[0-9]*[1-9])?)");
  return std::regex_match(text, plain);
}

TEST(BenchEndToEnd, JsonReportHasABenchLinePerMeasurement) {
  const auto run = run_program(
      test_programs::sample_suite, {"--bench", "-Z", "unstable-options", "--format", "json", "timed_"}, experimental(1));
  EXPECT_EQ(run.exit_status, 101);
  std::string out = normalize_report(run.out);

  // The measured line: the median read back exactly gives the throughput the runner computed.
  static const std::regex measured(
      R"(\{ "type": "bench", "name": "timed_checksum", "median": ([0-9.]+), "deviation": ([0-9.]+), "mib_per_second": ([0-9]+) \})");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, measured)) << out;
  const std::string median = m[1], deviation = m[2];
  EXPECT_TRUE(is_plain_decimal(median)) << median;
  EXPECT_TRUE(is_plain_decimal(deviation)) << deviation;
  const double median_ns = std::stod(median);
  EXPECT_GT(median_ns, 0.0);
  EXPECT_EQ(std::stoull(m[3]),
            4096u * 1000u / std::max<std::uint64_t>(1, static_cast<std::uint64_t>(median_ns)));
  out.replace(
      static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)),
      R"({ "type": "bench", "name": "timed_checksum", "median": <median>, "deviation": <spread>, "mib_per_second": <mbps> })");

  static const std::regex run_time(R"("exec_time": ([0-9.]+) \}\n$)");
  ASSERT_TRUE(std::regex_search(out, m, run_time)) << out;
  EXPECT_TRUE(is_plain_decimal(m[1])) << m[1];
  out.replace(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)),
              "\"exec_time\": <time> }\n");

  EXPECT_EQ(
      out,
      normalize_report(
          "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3 }\n"
          "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"timed_checksum\" }\n"
          "{ \"type\": \"bench\", \"name\": \"timed_checksum\", \"median\": <median>, \"deviation\": "
          "<spread>, \"mib_per_second\": <mbps> }\n"
          "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"timed_fails\" }\n"
          "{ \"type\": \"test\", \"name\": \"timed_fails\", \"event\": \"failed\", \"stdout\": "
          "\"checking the benchmark input\\n\\nthread 'main' (1) panicked at "
          "tests/sample/sample_suite.cpp:124:15:\\nbenchmark input is broken\\nnote: run with "
          "`GOLDEN_BACKTRACE=1` environment variable to display a backtrace\\n\" }\n"
          "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"timed_never_measures\" }\n"
          "{ \"type\": \"bench\", \"name\": \"timed_never_measures\", \"median\": 0, \"deviation\": 0 }\n"
          "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 0, \"failed\": 1, \"ignored\": 0, "
          "\"measured\": 2, \"filtered_out\": 22, \"exec_time\": <time> }\n"));
}

TEST(BenchEndToEnd, JunitReportTimesABenchmarkBySampleSum) {
  const auto run = run_program(
      test_programs::sample_suite, {"--bench", "-Z", "unstable-options", "--format", "junit", "timed_"}, experimental(1));
  EXPECT_EQ(run.exit_status, 101);
  const std::string out = normalize_report(run.out);
  // The class of a one-segment unit name is the runner's top-level word, whatever it is; a
  // benchmark's is that word behind "benchmark::".
  static const std::regex document(
      R"re(<\?xml version="1\.0" encoding="UTF-8"\?><testsuites>)re"
      R"re(<testsuite name="test" package="test" id="0" errors="0" failures="1" tests="3" skipped="0" >)re"
      R"re(<testcase classname="benchmark::([^"]+)" name="timed_checksum" time="([0-9.]+)" />)re"
      R"re(<testcase classname="([^"]+)" name="timed_fails" time="0"><failure type="assert"/>)re"
      R"re(<system-out>(.*)</system-out></testcase>)re"
      R"re(<testcase classname="benchmark::([^"]+)" name="timed_never_measures" time="0" />)re"
      R"re(<system-out/><system-err/></testsuite></testsuites>\n)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out, m, document)) << out;
  EXPECT_EQ(m[1], m[3]);
  EXPECT_EQ(m[1], m[5]);
  // sample_sum is in nanoseconds: many samples of a measured body.
  EXPECT_TRUE(is_plain_decimal(m[2])) << m[2];
  EXPECT_GT(std::stod(m[2]), 0.0);
  EXPECT_EQ(m[4], normalize_report(
                      "<![CDATA[checking the benchmark input]]>&#xA;&#xA;<![CDATA[thread 'main' (1) "
                      "panicked at tests/sample/sample_suite.cpp:124:15:]]>&#xA;<![CDATA[benchmark input is "
                      "broken]]>&#xA;<![CDATA[note: run with `GOLDEN_BACKTRACE=1` environment variable to "
                      "display a backtrace]]>&#xA;<![CDATA[]]>"));
}

TEST(BenchEndToEnd, WithoutBenchModeBenchmarksRunOnceAsOrdinaryCases) {
  const auto run = run_program(test_programs::sample_suite, {}, threads(1));
  EXPECT_EQ(run.exit_status, 101);
  const std::string out = normalize_report(run.out);
  EXPECT_EQ(out.find("bench:"), std::string::npos) << "nothing measured is reported";
  // Unpadded names, ordinary results, and the failure on the case's own worker thread.
  EXPECT_NE(out.find("\ntest timed_checksum ... ok\ntest timed_fails ... FAILED\n"
                     "test timed_never_measures ... ok\n"),
            std::string::npos)
      << out;
  EXPECT_NE(
      out.find(normalize_report("\n---- timed_fails stdout ----\nchecking the benchmark input\n\n"
                                "thread 'timed_fails' (1) panicked at tests/sample/sample_suite.cpp:124:15:\n"
                                "benchmark input is broken\n\n")),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("\n    timed_fails\n"), std::string::npos);
  EXPECT_NE(out.find("; 0 measured; "), std::string::npos);
}

}  // namespace
