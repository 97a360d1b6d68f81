// The JSON and JUnit reports and the time limits as a user meets them: suites run as
// processes, whole outputs compared with approved files in tests/e2e/expected. Case times,
// run times and thread ids vary and are normalised; every time must still have the plain
// number form (no exponent, no trailing zeros) or it is left as it stands and the comparison
// fails. Source locations in the sample suite are normalised too, so that adding a case there
// does not move every expectation.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/document_checks.h"
#include "tests/support/golden_cases.h"
#include "tests/support/program_run.h"
#include "tests/support/lines.h"

namespace {

using test_support::lines_of;

using e2e::ProgramOptions;
using e2e::ProgramRun;
using e2e::run_program;
using runner::testing::json_lines_problems;
using runner::testing::xml_problems;

using Env = std::map<std::string, std::optional<std::string>>;

/// Compares with an approved file; on a mismatch the actual output is written beside the
/// test's working directory as <name>.actual for review.
void expect_approved(const std::string& actual, const std::string& name) {
  // Both sides are read and written in binary, so a difference in line ends alone counts as a
  // mismatch. A mismatch is a non-fatal failure: the calling test goes on with its remaining
  // checks.
  const std::string path = std::string(test_paths::expected_dir) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream approved;
  approved << in.rdbuf();
  // Testing `in` as well makes an approved file that cannot be opened a failure. Without it a
  // missing file would read as empty text and match an empty output.
  if (in && approved.str() == actual) return;
  std::ofstream(name + ".actual", std::ios::binary) << actual;
  ADD_FAILURE() << "output differs from " << path << "; actual output written to " << name << ".actual";
}

// The machine-readable formats sit behind the experimental gate.
std::vector<std::string> gated(std::vector<std::string> args) {
  // The gate goes in front of the caller's own arguments. `args` is taken by value, so the
  // insertion does not touch the caller's list.
  args.insert(args.begin(), {"-Z", "unstable-options"});
  return args;
}

/// Serial runs report in registry order, so whole outputs are stable.
ProgramRun run_serial(const std::string& program, const std::vector<std::string>& args, Env env = {}) {
  ProgramOptions options;
  // The caller's map replaces the whole environment map, so it has to be moved in before the two
  // variables below are set; the other way round it would wipe them out. It also means a caller
  // cannot change the thread count through `env`: a GOLDEN_THREADS passed in is overwritten with
  // 1.
  options.env = std::move(env);
  options.env["GOLDEN_THREADS"] = "1";
  options.env["GOLDEN_EXPERIMENTAL"] = "1";
  return run_program(program, args, options);
}

// Matches 0, 12 and 0.25. Of 0.250 it takes just 0.25, of 0.0 just the first 0, and of 1e-05 just
// the 1, because a fraction has to end in a non-zero digit and no exponent is allowed. The rest of
// such a number stays in the text and spoils the comparison.
constexpr const char* plain_number = R"((0|[1-9][0-9]*)(\.[0-9]*[1-9])?)";

// Turns sample_suite.cpp:42:7 into sample_suite.cpp:<line>:<col>. The general report normalisation
// runs first and may already have put <col> in place of the column, so the pattern accepts digits
// or that marker. Positions in other source files keep their line numbers here.
std::string normalize_locations(const std::string& text) {
  static const std::regex location(R"(sample_suite\.cpp:[0-9]+:([0-9]+|<col>))");
  return std::regex_replace(e2e::normalize_report(text), location, "sample_suite.cpp:<line>:<col>");
}

// The pattern has no closing delimiter after the number, so a badly formed time is replaced in
// part: 0.250 becomes <time>0, which no expectation with a bare <time> matches.
std::string normalize_json(const std::string& text) {
  static const std::regex time(std::string(R"("exec_time": )") + plain_number);
  return std::regex_replace(normalize_locations(text), time, R"("exec_time": <time>)");
}

// The closing quote is part of the pattern, so here a badly formed time such as 0.250 does not
// match at all and stays in the text as it was written.
std::string normalize_junit(const std::string& text) {
  static const std::regex time(std::string(R"( time=")") + plain_number + "\"");
  return std::regex_replace(normalize_locations(text), time, R"( time="<time>")");
}

/// The result line of case `name` in a JSON stream (normalised), or empty.
std::string json_result(const std::string& stream, const std::string& name) {
  // Result lines have the name straight after the type, while `started` lines have the event
  // there, so this prefix passes over the latter. The closing quote keeps `passes` from matching a
  // longer name that begins the same way. The name goes in as it is, so one that JSON has to
  // escape would not be found.
  const std::string prefix = R"({ "type": "test", "name": ")" + name + "\"";
  for (const std::string& line : lines_of(stream))
    if (line.rfind(prefix, 0) == 0) return normalize_json(line);
  // An empty result differs from every expected line, so a case missing from the stream fails the
  // caller's comparison instead of being passed over.
  return {};
}

// ---- Sample suite: every outcome and case kind the runner knows ----

TEST(FormatsEndToEnd, SampleSuiteJsonStream) {
  SKIP_WITHOUT_JSON_READER();
  const auto run = run_serial(test_programs::sample_suite, gated({"--format", "json"}));
  // 101 is the status of a run with failed cases, which this suite has on purpose. A run stopped
  // by a malformed time variable ends with 101 too, so the status alone does not tell the two
  // apart.
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(json_lines_problems(run.out), "");
  expect_approved(normalize_json(run.out), "sample_json_serial.txt");
  // Without time limits no case line has a time; only the run's end does.
  for (const std::string& line : lines_of(run.out)) {
    // Suite lines are left out because the closing one carries the time of the whole run even
    // without time limits.
    if (line.rfind(R"({ "type": "suite")", 0) == 0) continue;
    EXPECT_EQ(line.find("exec_time"), std::string::npos) << line;
  }
}

// Here the time flag adds exec_time to the cases that ran, and normalize_json hides its value but
// not its form or its presence. A time that appears or disappears on a case line therefore still
// shows up as a difference from the approved file.
TEST(FormatsEndToEnd, SampleSuiteJsonWithTimesAndOutput) {
  SKIP_WITHOUT_JSON_READER();
  const auto run = run_serial(test_programs::sample_suite, gated({"--format", "json", "--report-time", "--show-output"}));
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(json_lines_problems(run.out), "");
  expect_approved(normalize_json(run.out), "sample_json_report_time.txt");
}

TEST(FormatsEndToEnd, SampleSuiteJunitDocument) {
  SKIP_WITHOUT_XML_READER();
  const auto run = run_serial(test_programs::sample_suite, gated({"--format", "junit", "--report-time", "--show-output"}));
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(xml_problems(run.out), "");
  // The whole document is one line with a single line feed at its end. A line feed from captured
  // output that was written raw would raise this count.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  expect_approved(normalize_junit(run.out), "sample_junit.xml");
}

// Without time limits every case's time is 0, written as "0".
TEST(FormatsEndToEnd, JunitWithoutTimeLimitsHasZeroTimes) {
  // Two generated cases keep the document short enough to be written out in full below.
  const auto run = run_serial(test_programs::generated_suite, gated({"--format", "junit"}), {{"SAMPLE_CASE_COUNT", "2"}});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // Nothing is normalised here: without a time flag the output has no varying part, so it is
  // compared byte for byte, including the blank before the `>` that closes the testsuite tag.
  EXPECT_EQ(
      run.out,
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" )"
      R"(errors="0" failures="0" tests="2" skipped="0" >)"
      R"(<testcase classname="global" name="case_000000" time="0"/>)"
      R"(<testcase classname="global" name="case_000001" time="0"/>)"
      "<system-out/><system-err/></testsuite></testsuites>\n");
}

// Captured output reads back from the document byte for byte, whatever line ends and markup
// it holds; a failing case's output goes on with the failure report.
TEST(FormatsEndToEnd, JunitCapturedTextReadsBackByteForByte) {
  // Each piece can be lost in XML. A parser turns a raw CR or CRLF into a single LF, so carriage
  // returns survive only as character references, and `]]>` would end a CDATA section early. The
  // text also ends in a carriage return, so that a loss at the very end is noticed.
  const std::string printed =
      "\rprogress 10%\rprogress 100%\r\nwindows line\r\n<![CDATA[\n]]>\r<![CDATA[]]><?xml?>\n\r";
  const auto run = run_serial(test_programs::line_ends_suite, gated({"--format", "junit", "--show-output"}));
  EXPECT_EQ(run.exit_status, 101) << run.err;
  EXPECT_EQ(xml_problems(run.out), "");
  // The printed text alone holds four line feeds, so a count of one shows that those inside
  // captured text are not written raw.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  const auto texts = runner::testing::xml_element_texts(run.out, "system-out");
  // Fatal, because the checks below index the list. The three elements are those of the failing
  // case, of the passing case and of the suite itself, which is empty.
  ASSERT_EQ(texts.size(), 3u) << run.out;
  // The failure report begins with a line feed of its own, hence the one after the printed text.
  // What follows the case name varies with thread id and position, so just the start is compared.
  EXPECT_TRUE(texts[0].starts_with(printed + "\nthread 'fails_after_line_ends'")) << texts[0];
  EXPECT_EQ(texts[1], printed);
  EXPECT_EQ(texts[2], "");
}

// A listing in JSON is a stream of discovery events; JUnit has no listing form, so the plain
// listing stands in for it.
TEST(FormatsEndToEnd, ListingAsDiscoveryEvents) {
  SKIP_WITHOUT_JSON_READER();
  const auto json = run_serial(test_programs::listing_suite, gated({"--format", "json", "--list"}));
  EXPECT_EQ(json.exit_status, 0) << json.err;
  EXPECT_EQ(json_lines_problems(json.out), "");
  // One line number serves as start and end, since a name stands on a single line. Columns count
  // from 1 and the end is exclusive: `alpha` at 13 to 18 has 5 characters. Positions are not
  // normalised in this test, so moving a case in listing_suite.cpp means changing the numbers
  // below.
  const auto discovered = [](const char* type, const char* name, bool ignore, int line, int start_col,
                             int end_col) {
    return "{ \"type\": \"" + std::string(type) + "\", \"event\": \"discovered\", \"name\": \"" + name +
           "\", \"ignore\": " + (ignore ? "true" : "false") +
           ", \"ignore_message\": \"\", \"source_path\": \"tests/sample/listing_suite.cpp\", "
           "\"start_line\": " +
           std::to_string(line) + ", \"start_col\": " + std::to_string(start_col) +
           ", \"end_line\": " + std::to_string(line) + ", \"end_col\": " + std::to_string(end_col) + " }\n";
  };
  // Tests and benchmarks come in one list ordered by name, not grouped by kind. Ignored cases
  // still count under their kind: 3 tests and 2 benchmarks make 5, of which alpha_ignored and
  // zeta_bench are the 2 ignored.
  EXPECT_EQ(json.out, "{ \"type\": \"suite\", \"event\": \"discovery\" }\n" +
                          discovered("test", "alpha", false, 8, 13, 18) +
                          discovered("test", "alpha_ignored", true, 10, 13, 26) +
                          discovered("benchmark", "bench_sum", false, 12, 14, 23) +
                          discovered("test", "beta_should_panic", false, 14, 13, 30) +
                          discovered("benchmark", "zeta_bench", true, 16, 14, 24) +
                          "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 3, \"benchmarks\": 2, "
                          "\"total\": 5, \"ignored\": 2 }\n");

  const auto junit = run_serial(test_programs::listing_suite, gated({"--format", "junit", "--list"}));
  // The plain listing needs no experimental option, so it is run without the gate.
  const auto plain = run_serial(test_programs::listing_suite, {"--list"});
  EXPECT_EQ(junit.exit_status, 0) << junit.err;
  EXPECT_EQ(junit.out, plain.out);
}

// ---- The golden suite: the reports of its cases ----

/// The golden cases in registry (ascending name) order, as the suite lists them.
const std::vector<std::string>& golden_cases() {
  // The suite is run for its listing on the first call and the result is kept for the rest of the
  // process. Expectations built from it follow when a golden case is added or removed.
  static const std::vector<std::string> names = e2e::listed_cases(test_programs::golden_zix);
  return names;
}

// `less` must not be greater than the number of cases: the subtraction is unsigned and would wrap
// round to a huge count.
std::string golden_count(std::size_t less = 0) { return std::to_string(golden_cases().size() - less); }

// The time is a fixed 0, so this fits just those runs that are given no time flag. The name is
// inserted without XML escaping.
std::string junit_fragment(const std::string& name) {
  return R"(<testcase classname="integration" name=")" + name + R"(" time="0"/>)";
}

TEST(GoldenFormatsEndToEnd, EveryPassingCaseAsJunit) {
  SKIP_WITHOUT_XML_READER();
  std::string fragments;
  for (const std::string& name : golden_cases()) fragments += junit_fragment(name);
  const std::string head =
      R"(<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" package="test" id="0" )"
      R"(errors="0" failures="0" tests=")" +
      golden_count() + R"(" skipped="0" >)";
  const std::string tail = "<system-out/><system-err/></testsuite></testsuites>\n";

  const auto serial = run_serial(test_programs::golden_zix, gated({"--format", "junit"}));
  EXPECT_EQ(serial.exit_status, 0) << serial.err;
  EXPECT_EQ(serial.out, head + fragments + tail);
  EXPECT_EQ(xml_problems(serial.out), "");

  // In parallel the fragments come in completion order: the same ones, in some order.
  ProgramOptions options;
  // run_serial cannot be used here, as it forces one thread; the experimental variable it would
  // set has to be set by hand.
  options.env["GOLDEN_EXPERIMENTAL"] = "1";
  options.env["GOLDEN_THREADS"] = "4";
  const auto parallel = run_program(test_programs::golden_zix, gated({"--format", "junit"}), options);
  EXPECT_EQ(parallel.exit_status, 0) << parallel.err;
  // Fatal, because cutting out the body below relies on both ends being there: on a shorter output
  // the length would wrap round or the start would lie past the end.
  ASSERT_TRUE(parallel.out.starts_with(head) && parallel.out.ends_with(tail)) << parallel.out;
  std::vector<std::string> seen;
  // Accepts just self-closed testcase elements, the form of a passing case without output. The
  // iterators refer to this regex and to `body`, so both have to be named objects that outlive the
  // loop.
  static const std::regex fragment(R"(<testcase [^>]*/>)");
  const std::string body = parallel.out.substr(head.size(), parallel.out.size() - head.size() - tail.size());
  for (auto it = std::sregex_iterator(body.begin(), body.end(), fragment); it != std::sregex_iterator(); ++it)
    seen.push_back(it->str());
  // Only the seen fragments need sorting; the wanted ones are built in ascending name order
  // already. Sorting whole fragments gives that same order: golden_deliver comes before
  // golden_deliver_no_target because the quote after the shorter name sorts before an underscore.
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> want;
  for (const std::string& name : golden_cases()) want.push_back(junit_fragment(name));
  EXPECT_EQ(seen, want);
  // The search skips whatever does not match, so equal lists do not rule out stray text between
  // the fragments. If their lengths add up to the length of the body, nothing else is in it.
  EXPECT_EQ(std::accumulate(seen.begin(), seen.end(), std::string()).size(), body.size()) << body;
}

TEST(GoldenFormatsEndToEnd, SingleCaseAsJson) {
  SKIP_WITHOUT_JSON_READER();
  // Without --exact the filter would also select any case whose name merely contains golden_setup,
  // and the counts below would no longer hold.
  const auto run = run_serial(test_programs::golden_zix, gated({"--format", "json", "--exact", "golden_setup"}));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(json_lines_problems(run.out), "");
  EXPECT_EQ(normalize_json(run.out),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"golden_setup\" }\n"
            "{ \"type\": \"test\", \"name\": \"golden_setup\", \"event\": \"ok\" }\n"
            "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 1, \"failed\": 0, \"ignored\": 0, "
            "\"measured\": 0, \"filtered_out\": " +
                golden_count(1) + ", \"exec_time\": <time> }\n");
}

// The position is read from the suite's source here, independently of the build's recording.
TEST(GoldenFormatsEndToEnd, DiscoveredLineOfGoldenSetup) {
  SKIP_WITHOUT_JSON_READER();
  const std::string source = e2e::read_file(test_paths::golden_zix_source);
  // The comma after the name keeps a case with a longer name from being found first.
  const std::size_t mark = source.find("RUNNER_TEST(golden_setup,");
  ASSERT_NE(mark, std::string::npos);
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(source.begin(), source.begin() + mark, '\n'));
  // On the first line of the file rfind gives npos, and adding 1 wraps it to 0, the right start
  // for that line too.
  const std::size_t line_start = source.rfind('\n', mark) + 1;
  // Column of the case name, counted from 1. With the macro at the start of its line, the 12
  // characters of `RUNNER_TEST(` put the name at column 13.
  const std::size_t start_col = mark + std::string("RUNNER_TEST(").size() - line_start + 1;

  const auto run = run_serial(test_programs::golden_zix, gated({"--format", "json", "--list"}));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(json_lines_problems(run.out), "");
  // The 12 added for the end column is the length of golden_setup, so a name starting at column 13
  // ends at 25, exclusive. The text has no line feed because it is looked up among split lines.
  const std::string want =
      "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"golden_setup\", \"ignore\": false, "
      "\"ignore_message\": \"\", \"source_path\": \"tests/golden_zix.cpp\", \"start_line\": " +
      std::to_string(line) + ", \"start_col\": " + std::to_string(start_col) +
      ", \"end_line\": " + std::to_string(line) + ", \"end_col\": " + std::to_string(start_col + 12) + " }";
  const auto lines = lines_of(run.out);
  EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << run.out;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": " + golden_count() +
                              ", \"benchmarks\": 0, \"total\": " + golden_count() + ", \"ignored\": 0 }");
}

// Every golden case is an integration case: 0,0 makes each critical, so each fails on time.
TEST(GoldenFormatsEndToEnd, ZeroIntegrationLimitsFailEveryCaseUnderEnsureTime) {
  SKIP_WITHOUT_JSON_READER();
  const auto run = run_serial(test_programs::golden_zix, gated({"--format", "json", "--ensure-time"}),
                              {{"GOLDEN_TIME_INTEGRATION", "0,0"}});
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(json_lines_problems(run.out), "");
  // Each case is looked up by name and has to have this exact line; a case without a result gives
  // an empty string and fails.
  for (const std::string& name : golden_cases()) {
    EXPECT_EQ(json_result(run.out, name),
              R"({ "type": "test", "name": ")" + name +
                  R"(", "event": "failed", "exec_time": <time>, "reason": "time limit exceeded" })");
  }
  const auto lines = lines_of(normalize_json(run.out));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), R"({ "type": "suite", "event": "failed", "passed": 0, "failed": )" +
                              golden_count() +
                              R"(, "ignored": 0, "measured": 0, "filtered_out": 0, "exec_time": <time> })");

  // Only reporting: the same cases pass, each with its time.
  const auto report =
      run_serial(test_programs::golden_zix, gated({"--report-time"}), {{"GOLDEN_TIME_INTEGRATION", "0,0"}});
  EXPECT_EQ(report.exit_status, 0) << report.err;
  // The line feeds at both ends tie the pattern to a whole line, so a longer name cannot stand in
  // for this one. The name goes into the regex unescaped, so it must not hold characters that are
  // special there.
  for (const std::string& name : golden_cases()) {
    EXPECT_TRUE(
        std::regex_search(report.out, std::regex("\ntest " + name + R"( \.\.\. ok <[0-9]+\.[0-9]{3}s>\n)")))
        << report.out;
  }
}

TEST(GoldenFormatsEndToEnd, MalformedIntegrationLimitStopsBeforeAnyCase) {
  const auto run = run_serial(test_programs::golden_zix, gated({"--format", "junit", "--ensure-time"}),
                              {{"GOLDEN_TIME_INTEGRATION", "500"}});
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.out, "");  // not even the declaration
  // Searched for instead of compared whole, because the text before it holds a varying thread id
  // and position.
  EXPECT_NE(
      run.err.find("\nDuration variable GOLDEN_TIME_INTEGRATION expected to have 2 numbers separated by "
                   "comma, but got 500\n"),
      std::string::npos)
      << run.err;
}

// ---- Time limits ----

TEST(TimeLimitsEndToEnd, EnsureTimeFailsOnlyCasesThatWouldPass) {
  SKIP_WITHOUT_JSON_READER();
  SKIP_WITHOUT_XML_READER();
  // Every unit case is critical from its first nanosecond; other kinds keep their defaults.
  const auto run =
      run_serial(test_programs::sample_suite, gated({"--format", "json", "--ensure-time"}), {{"GOLDEN_TIME_UNIT", "0,0"}});
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(json_lines_problems(run.out), "");
  EXPECT_EQ(json_result(run.out, "passes"),
            R"({ "type": "test", "name": "passes", "event": "failed", "exec_time": <time>, )"
            R"("stdout": "hello from passes\n", "reason": "time limit exceeded" })");
  // An expected failure that came is `ok` first, and so subject to the check.
  EXPECT_EQ(
      json_result(run.out, "should_panic_met"),
      R"({ "type": "test", "name": "should_panic_met", "event": "failed", "exec_time": <time>, )"
      R"("stdout": "\nthread 'should_panic_met' (<tid>) panicked at tests/sample/sample_suite.cpp:<line>:<col>:\nboom\n", )"
      R"("reason": "time limit exceeded" })");
  // A failure stays an ordinary failure; an ignored case is never timed.
  EXPECT_EQ(json_result(run.out, "should_panic_unmet"),
            R"({ "type": "test", "name": "should_panic_unmet", "event": "failed", "exec_time": <time>, )"
            R"("message": "test did not panic as expected at tests/sample/sample_suite.cpp:<line>:<col>" })");
  EXPECT_EQ(json_result(run.out, "ignored_with_reason"),
            R"({ "type": "test", "name": "ignored_with_reason", "event": "ignored", "message": "slow" })");
  // One case each of three other kinds, run with the same zero unit limits: they stay `ok`, so the
  // variable for one kind does not reach the others.
  for (const char* other_kind : {"integration_case", "kind_unknown", "util/math.h - add (line 5)"}) {
    EXPECT_EQ(json_result(run.out, other_kind), R"({ "type": "test", "name": ")" + std::string(other_kind) +
                                                    R"(", "event": "ok", "exec_time": <time> })");
  }

  const auto junit =
      run_serial(test_programs::sample_suite, gated({"--format", "junit", "--ensure-time"}), {{"GOLDEN_TIME_UNIT", "0,0"}});
  EXPECT_EQ(xml_problems(junit.out), "");
  // The pattern closes the testcase straight after the failure element. It thus also checks that
  // the timeout has no message and that this report, made without --show-output, leaves out the
  // printed text that the JSON line carries.
  EXPECT_NE(
      normalize_junit(junit.out).find(
          R"(<testcase classname="global" name="passes" time="<time>"><failure type="timeout"/></testcase>)"),
      std::string::npos)
      << junit.out;
}

TEST(TimeLimitsEndToEnd, ReportTimeAloneNeverFails) {
  // The limits are as strict as in the --ensure-time runs, so exceeding them is certain to be
  // possible; yet the exit status stays 0 and no line gets a reason. On one thread each `started`
  // line is followed directly by the result of its case.
  const auto run = run_serial(test_programs::generated_suite, gated({"--format", "json", "--report-time"}),
                              {{"SAMPLE_CASE_COUNT", "3"}, {"GOLDEN_TIME_UNIT", "0,0"}});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(normalize_json(run.out),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3 }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"case_000000\" }\n"
            "{ \"type\": \"test\", \"name\": \"case_000000\", \"event\": \"ok\", \"exec_time\": <time> }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"case_000001\" }\n"
            "{ \"type\": \"test\", \"name\": \"case_000001\", \"event\": \"ok\", \"exec_time\": <time> }\n"
            "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"case_000002\" }\n"
            "{ \"type\": \"test\", \"name\": \"case_000002\", \"event\": \"ok\", \"exec_time\": <time> }\n"
            "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 3, \"failed\": 0, \"ignored\": 0, "
            "\"measured\": 0, \"filtered_out\": 0, \"exec_time\": <time> }\n");
}

// A unit case sleeping 300 ms: critical by default (100 ms), only warn under 250,2000.
TEST(TimeLimitsEndToEnd, VariableMovesTheCriticalTime) {
  const Env slow = {{"SAMPLE_SLOW_MS", "300"}};
  Env relaxed = slow;
  // Copied from `slow`, so both runs sleep equally long and differ just in the limits. The plus
  // signs check that a signed positive number is accepted; a minus sign is rejected, as the table
  // of malformed values below shows.
  relaxed["GOLDEN_TIME_UNIT"] = "+250,+2000";

  const auto strict = run_serial(test_programs::sample_suite, gated({"--format", "json", "--ensure-time"}), slow);
  EXPECT_NE(json_result(strict.out, "slow")
                .find(R"("event": "failed", "exec_time": <time>, "reason": "time limit exceeded" })"),
            std::string::npos)
      << strict.out;
  const auto loose = run_serial(test_programs::sample_suite, gated({"--format", "json", "--ensure-time"}), relaxed);
  EXPECT_EQ(json_result(loose.out, "slow"),
            R"({ "type": "test", "name": "slow", "event": "ok", "exec_time": <time> })");

  // The pretty report shows the time with three decimals after the result word.
  const auto pretty = run_serial(test_programs::sample_suite, gated({"--report-time"}), relaxed);
  // A sleep of 300 ms shows as 0.300 or more. The pattern ends at 0.999, so it leaves about 700 ms
  // for a slow machine.
  EXPECT_TRUE(std::regex_search(pretty.out, std::regex("\ntest slow \\.\\.\\. ok <0\\.[3-9][0-9]{2}s>\n")))
      << pretty.out;
}

TEST(TimeLimitsEndToEnd, MalformedVariableStopsBeforeAnyCase) {
  // The rows pin how a value is split and read. It is cut at the first comma only, so
  // 500,2000,3000 leaves 2000,3000 as the bad number. Blanks are not trimmed, which is why the
  // message for `500, 2000` has two blanks before 2000. Equal limits are allowed, as 0,0 elsewhere
  // shows, but a warn time above the critical one is not.
  const struct {
    const char* variable;
    const char* value;
    std::string message;
  } cases[] = {
      {"GOLDEN_TIME_INTEGRATION", "2000,500",
       "Test execution warn time should be less or equal to the critical time"},
      {"GOLDEN_TIME_INTEGRATION", "500",
       "Duration variable GOLDEN_TIME_INTEGRATION expected to have 2 numbers separated by comma, but got "
       "500"},
      {"GOLDEN_TIME_INTEGRATION", "500,2000,3000",
       "Duration value in variable GOLDEN_TIME_INTEGRATION is expected to be a number, but got 2000,3000"},
      {"GOLDEN_TIME_UNIT", "500, 2000",
       "Duration value in variable GOLDEN_TIME_UNIT is expected to be a number, but got  2000"},
      {"GOLDEN_TIME_DOCTEST", "-1,5",
       "Duration value in variable GOLDEN_TIME_DOCTEST is expected to be a number, but got -1"},
  };
  for (const auto& c : cases) {
    // Both flags have the variables read, so a bad value stops the run even when it would merely
    // report times.
    for (const char* flag : {"--report-time", "--ensure-time"}) {
      const auto run =
          run_serial(test_programs::generated_suite, gated({flag}), {{"SAMPLE_CASE_COUNT", "2"}, {c.variable, c.value}});
      EXPECT_EQ(run.exit_status, 101) << c.value;
      EXPECT_EQ(run.out, "") << c.value;
      // regex_match has to cover all of standard error, so any further text fails the check. The
      // message is escaped first, with `$&` standing for the matched character, so that its
      // punctuation is taken literally.
      EXPECT_TRUE(std::regex_match(
          e2e::normalize_report(run.err),
          std::regex("\nthread 'main' \\(<tid>\\) panicked at [^\n]+:[0-9]+:([0-9]+|<col>):\n" +
                     std::regex_replace(c.message, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                     "\nnote: run with `GOLDEN_BACKTRACE=1` environment variable to display a backtrace\n")))
          << run.err;
    }
  }
}

// The variables are read only when a time flag asks for limits.
TEST(TimeLimitsEndToEnd, MalformedVariableIsHarmlessWithoutTheFlags) {
  // Run without the gate and without any flag. Each of the three values would stop a run that has
  // a time flag: one is no number, one has its warn time above the critical time, and one has
  // nothing on either side of the comma.
  const auto run = run_serial(test_programs::generated_suite, {},
                              {{"SAMPLE_CASE_COUNT", "1"},
                               {"GOLDEN_TIME_UNIT", "nonsense"},
                               {"GOLDEN_TIME_INTEGRATION", "2,1"},
                               {"GOLDEN_TIME_DOCTEST", ","}});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(
      e2e::normalize_report(run.out),
      "\nrunning 1 test\ntest case_000000 ... ok\n\n"
      "test result: ok. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in <time>s\n\n");
}

}  // namespace
