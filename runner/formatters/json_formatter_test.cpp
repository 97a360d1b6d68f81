/*
 * Pins the JSON event lines byte for byte and has a JSON reader check them as well. The fixture
 * joins a recording terminal, a formatter that writes to it and a summary that tests adjust before
 * a call. A test raises an event, then calls take(), which hands over the text recorded since the
 * previous take, so the next expectation starts from an empty buffer. Expected strings spell out
 * member order, spacing and number forms, so a change to one of these in the formatter has to be
 * matched here.
 */
#include "runner/formatters/json_formatter.h"

#include <gtest/gtest.h>

#include "tests/support/document_checks.h"
#include "tests/support/recording_terminal.h"

namespace runner {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// The path holds one backslash, so a listing line made from this descriptor also exercises
// escaping: one backslash in the value becomes two in the JSON, written as four in an ordinary C++
// literal. The ignore flag and message keep their defaults, which a listing prints as false and an
// empty string.
CaseDescriptor golden_setup() {
  CaseDescriptor desc;
  desc.name = "golden_setup";
  desc.source_path = "tests\\golden_zix.cpp";
  desc.start_line = 195;
  desc.start_col = 4;
  desc.end_line = 195;
  desc.end_col = 16;
  desc.case_kind = CaseKind::integration;
  return desc;
}

// The printed deviation is the maximum minus the minimum, so 1200 and 1700.5 give 500.5, while
// equal bounds of 0.125 give 0. A throughput of 0 leaves out the mib_per_second member. Fields not
// set here keep their defaults.
BenchMeasurements bench_measurements(double median, double minimum, double maximum,
                                     std::uint64_t throughput) {
  BenchMeasurements m;
  m.summary.median = median;
  m.summary.minimum = minimum;
  m.summary.maximum = maximum;
  m.throughput = throughput;
  return m;
}

class JsonFormatterTest : public ::testing::Test {
 protected:
  // Every line a test made must also read as JSON.
  void TearDown() override {
    // A test that wrote nothing has nothing to parse, so this check comes first and such a test
    // does not depend on a JSON reader being available.
    if (!terminal.everything().empty()) {
      SKIP_WITHOUT_JSON_READER();
      EXPECT_EQ(testing::json_lines_problems(terminal.everything()), "");
    }
  }

  std::string result_line(const CaseDescriptor& desc, const CaseOutcome& outcome,
                          std::optional<Duration> exec_time = {}, std::string_view out = {}) {
    // EXPECT is used because gtest's ASSERT macros need a function returning void. The fixture's
    // summary is passed along, so a test picks show_output by setting it before calling this
    // helper.
    EXPECT_TRUE(formatter.on_case_result(desc, outcome, exec_time, out, summary).ok());
    return terminal.take();
  }

  testing::RecordingTerminal terminal;
  // Declared after the terminal because the formatter keeps a reference to it; members are built
  // in this order and destroyed in reverse.
  JsonFormatter formatter{terminal};
  RunSummary summary;
};

TEST_F(JsonFormatterTest, ListingLines) {
  ASSERT_TRUE(formatter.on_list_start().ok());
  EXPECT_EQ(terminal.take(), "{ \"type\": \"suite\", \"event\": \"discovery\" }\n");

  ASSERT_TRUE(formatter.on_list_case(golden_setup(), "test").ok());
  EXPECT_EQ(terminal.take(),
            "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"golden_setup\", "
            "\"ignore\": false, \"ignore_message\": \"\", \"source_path\": "
            "\"tests\\\\golden_zix.cpp\", \"start_line\": 195, \"start_col\": 4, "
            "\"end_line\": 195, \"end_col\": 16 }\n");

  // The kind word comes from the caller and not from the descriptor: this copy still has the
  // integration kind, yet its line says "benchmark". The quotes in the name and the line feed in
  // the message must come out escaped.
  CaseDescriptor slow = golden_setup();
  slow.name = "bench_\"copy\"";
  slow.ignore = true;
  slow.ignore_message = "needs a\nnetwork";
  ASSERT_TRUE(formatter.on_list_case(slow, "benchmark").ok());
  EXPECT_EQ(terminal.take(),
            "{ \"type\": \"benchmark\", \"event\": \"discovered\", \"name\": \"bench_\\\"copy\\\"\", "
            "\"ignore\": true, \"ignore_message\": \"needs a\\nnetwork\", \"source_path\": "
            "\"tests\\\\golden_zix.cpp\", \"start_line\": 195, \"start_col\": 4, "
            "\"end_line\": 195, \"end_col\": 16 }\n");

  ASSERT_TRUE(formatter.on_list_end({9, 0, 0}).ok());
  EXPECT_EQ(terminal.take(),
            "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 9, \"benchmarks\": 0, "
            "\"total\": 9, \"ignored\": 0 }\n");
  // The three counts are tests, benchmarks and ignored. The total is 3 + 2 = 5; the ignored case
  // is already among those five and is not added again.
  ASSERT_TRUE(formatter.on_list_end({3, 2, 1}).ok());
  EXPECT_EQ(terminal.take(),
            "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 3, \"benchmarks\": 2, "
            "\"total\": 5, \"ignored\": 1 }\n");
}

TEST_F(JsonFormatterTest, RunStartCarriesTheSeedOnlyWhenShuffled) {
  ASSERT_TRUE(formatter.on_run_start(9, std::nullopt).ok());
  EXPECT_EQ(terminal.take(), "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 9 }\n");
  // The largest 64-bit value has to appear with all its digits. Passing it through a double would
  // round it to 18446744073709551616.
  ASSERT_TRUE(formatter.on_run_start(9, 18446744073709551615u).ok());
  EXPECT_EQ(terminal.take(),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 9, "
            "\"shuffle_seed\": 18446744073709551615 }\n");
  // A seed of 0 is still a seed: the member depends on whether the optional holds a value, not on
  // the value being non-zero.
  ASSERT_TRUE(formatter.on_run_start(0, 0).ok());
  EXPECT_EQ(terminal.take(),
            "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0, \"shuffle_seed\": 0 }\n");
}

TEST_F(JsonFormatterTest, CaseStartAndLongRunningNotice) {
  CaseDescriptor desc = golden_setup();
  desc.name = "odd\\name";
  ASSERT_TRUE(formatter.on_case_start(desc).ok());
  EXPECT_EQ(terminal.take(), "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"odd\\\\name\" }\n");
  // The long-running notice uses the event word "timeout", but it is not a result. A case that
  // exceeds its limit is reported by on_case_result as "failed" with a reason.
  ASSERT_TRUE(formatter.on_case_long_running(desc).ok());
  EXPECT_EQ(terminal.take(), "{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"odd\\\\name\" }\n");
}

TEST_F(JsonFormatterTest, ResultLinesByOutcome) {
  const CaseDescriptor desc = golden_setup();
  CaseDescriptor ignored_with_message = desc;
  ignored_with_message.ignore = true;
  ignored_with_message.ignore_message = "slow";
  // Only the message is set here, not the ignore flag. A message that is present but empty still
  // prints "message": "", whereas the plain descriptor, which has none, prints no such member.
  CaseDescriptor ignored_with_empty_message = desc;
  ignored_with_empty_message.ignore_message = "";

  const struct {
    const char* what;
    CaseDescriptor desc;
    CaseOutcome outcome;
    std::optional<Duration> exec_time;
    std::string out;
    bool show_output;
    std::string line;
  } cases[] = {
      {"ok",
       desc,
       CaseOutcome::ok(),
       {},
       "",
       false,
       R"({ "type": "test", "name": "golden_setup", "event": "ok" })"},
      {"ok hides its output",
       desc,
       CaseOutcome::ok(),
       {},
       "hello\n",
       false,
       R"({ "type": "test", "name": "golden_setup", "event": "ok" })"},
      {"ok shows output with show_output",
       desc,
       CaseOutcome::ok(),
       {},
       "hello\n",
       true,
       R"({ "type": "test", "name": "golden_setup", "event": "ok", "stdout": "hello\n" })"},
      {"ok with time", desc, CaseOutcome::ok(), 512ms, "", false,
       R"({ "type": "test", "name": "golden_setup", "event": "ok", "exec_time": 0.512 })"},
      {"failed without output", desc, CaseOutcome::failed(), 1s, "", false,
       R"({ "type": "test", "name": "golden_setup", "event": "failed", "exec_time": 1 })"},
      {"failed shows output",
       desc,
       CaseOutcome::failed(),
       {},
       "boom\n",
       false,
       R"({ "type": "test", "name": "golden_setup", "event": "failed", "stdout": "boom\n" })"},
      {"failed with message, members in order", desc,
       CaseOutcome::failed_with_message("line one\n\"quoted\""), 1500ms, "out", false,
       R"({ "type": "test", "name": "golden_setup", "event": "failed", "exec_time": 1.5, "stdout": "out", "message": "line one\n\"quoted\"" })"},
      {"time limit exceeded", desc, CaseOutcome::time_limit_exceeded(), 1000ms, "x", false,
       R"({ "type": "test", "name": "golden_setup", "event": "failed", "exec_time": 1, "stdout": "x", "reason": "time limit exceeded" })"},
      {"ignored without message",
       desc,
       CaseOutcome::ignored(),
       {},
       "",
       false,
       R"({ "type": "test", "name": "golden_setup", "event": "ignored" })"},
      {"ignored with message",
       ignored_with_message,
       CaseOutcome::ignored(),
       {},
       "",
       false,
       R"({ "type": "test", "name": "golden_setup", "event": "ignored", "message": "slow" })"},
      {"ignored with an empty message",
       ignored_with_empty_message,
       CaseOutcome::ignored(),
       {},
       "",
       false,
       R"({ "type": "test", "name": "golden_setup", "event": "ignored", "message": "" })"},
      {"output with ESC and invalid UTF-8",
       desc,
       CaseOutcome::failed(),
       {},
       "\x1b[1m\xFF!",
       false,
       "{ \"type\": \"test\", \"name\": \"golden_setup\", \"event\": \"failed\", \"stdout\": "
       "\"\\u001b[1m\xEF\xBF\xBD!\" }"},
      {"bench with throughput", desc, CaseOutcome::bench_result(bench_measurements(1500, 1200, 1700.5, 42)),
       2s, "ignored output", true,
       R"({ "type": "bench", "name": "golden_setup", "median": 1500, "deviation": 500.5, "mib_per_second": 42 })"},
      {"bench without throughput",
       desc,
       CaseOutcome::bench_result(bench_measurements(0.25, 0.125, 0.125, 0)),
       {},
       "",
       false,
       R"({ "type": "bench", "name": "golden_setup", "median": 0.25, "deviation": 0 })"},
  };
  // The rows leave out the final line feed, so it is added in the comparison; the row's label
  // identifies a mismatch.
  for (const auto& c : cases) {
    summary.show_output = c.show_output;
    EXPECT_EQ(result_line(c.desc, c.outcome, c.exec_time, c.out), c.line + "\n") << c.what;
  }
}

TEST_F(JsonFormatterTest, RunEndWordDependsOnlyOnFailedCount) {
  summary.passed = 7;
  summary.ignored = 1;
  summary.measured = 2;
  summary.filtered_out = 8;
  auto success = formatter.on_run_end(summary);
  ASSERT_TRUE(success.ok());
  EXPECT_TRUE(success.value());
  EXPECT_EQ(terminal.take(),
            "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 7, \"failed\": 0, \"ignored\": 1, "
            "\"measured\": 2, \"filtered_out\": 8 }\n");

  // One failure changes both the event word and the returned flag, while the other counts stay as
  // they were. The exec_time member appears now that the summary has a time: 2s + 410ms prints as
  // 2.41.
  summary.failed = 1;
  summary.exec_time = 2s + 410ms;
  success = formatter.on_run_end(summary);
  ASSERT_TRUE(success.ok());
  EXPECT_FALSE(success.value());
  EXPECT_EQ(terminal.take(),
            "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 7, \"failed\": 1, \"ignored\": 1, "
            "\"measured\": 2, \"filtered_out\": 8, \"exec_time\": 2.41 }\n");
}

// One write per line means a reader of the stream never sees half an event; and no colour.
TEST_F(JsonFormatterTest, EachLineIsOneWriteWithoutAttributes) {
  ASSERT_TRUE(formatter.on_run_start(1, 7).ok());
  ASSERT_TRUE(formatter.on_case_start(golden_setup()).ok());
  ASSERT_TRUE(
      formatter
          .on_case_result(golden_setup(), CaseOutcome::failed_with_message("a\nb"), 3ms, "x\ny\n", summary)
          .ok());
  ASSERT_TRUE(formatter.on_run_end(summary).ok());
  // Four events must make four writes, which rules out a line being sent in parts or with its line
  // feed apart.
  ASSERT_EQ(terminal.writes.size(), 4u);
  for (const std::string& piece : terminal.writes) {
    // The first line feed found must be the last character. As the message "a\nb" and the output
    // "x\ny\n" contain line feeds themselves, this also shows that they were escaped.
    EXPECT_EQ(piece.find('\n'), piece.size() - 1) << piece;
  }
  EXPECT_GE(terminal.flushes, 4u);
  EXPECT_EQ(terminal.attribute_calls, 0u);
}

TEST_F(JsonFormatterTest, WriteErrorsAreReturned) {
  // Writes fail from the first one on. The formatter remembers no earlier error, so the following
  // calls try again and report a failure of their own.
  terminal.fail_from_write(0);
  EXPECT_FALSE(formatter.on_list_start().ok());
  EXPECT_FALSE(formatter.on_run_start(1, std::nullopt).ok());
  EXPECT_FALSE(formatter.on_case_result(golden_setup(), CaseOutcome::ok(), {}, "", summary).ok());
  const auto end = formatter.on_run_end(summary);
  // Failure to write is an error result, distinct from a false value, which means that cases
  // failed. The check must stop the test here, because error() is read next.
  ASSERT_FALSE(end.ok());
  EXPECT_TRUE(end.error().code == std::errc::broken_pipe);
  EXPECT_EQ(terminal.text(), "");
}

// Every kind of line, with hostile strings, read by an independent JSON reader.
TEST_F(JsonFormatterTest, EveryLineParses) {
  SKIP_WITHOUT_JSON_READER();
  std::string all;
  // Takes the line after each event and appends it, so the whole stream can be parsed at once and
  // searched afterwards.
  const auto keep = [&](IoStatus status) {
    EXPECT_TRUE(status.ok());
    all += terminal.take();
  };
  CaseDescriptor hostile = golden_setup();
  // Mixes characters that need escaping (quote, backslash, tab, 0x01) with ones that may stand as
  // they are (DEL, slash and a two-byte UTF-8 letter).
  const std::string name = "we\"ird\\name\t\x01\x7f/\xC3\xA9";
  hostile.name = name;
  hostile.ignore_message = "why\r\n\"not\"";
  summary.show_output = true;
  keep(formatter.on_list_start());
  keep(formatter.on_list_case(hostile, "test"));
  keep(formatter.on_list_case(golden_setup(), "benchmark"));
  keep(formatter.on_list_end({1, 1, 1}));
  keep(formatter.on_run_start(6, 99));
  keep(formatter.on_case_start(hostile));
  keep(formatter.on_case_long_running(hostile));
  // The s suffix takes the length from the literal, so the NUL in the middle and the bytes after
  // it are kept; building from a plain char pointer would stop at the NUL.
  const std::string nasty_output = "\x1b[31mred\x1b[0m\0\xFF\xFE]]>\n\"\\"s;
  keep(formatter.on_case_result(hostile, CaseOutcome::ok(), 1ns, nasty_output, summary));
  keep(formatter.on_case_result(hostile, CaseOutcome::failed(), 0ns, nasty_output, summary));
  keep(formatter.on_case_result(hostile, CaseOutcome::failed_with_message("m\b\f"), {}, "", summary));
  keep(formatter.on_case_result(hostile, CaseOutcome::time_limit_exceeded(), 9s, "", summary));
  keep(formatter.on_case_result(hostile, CaseOutcome::ignored(), {}, "", summary));
  // The tiny median and the huge maximum test that number forms at both extremes are still valid
  // JSON.
  keep(formatter.on_case_result(hostile, CaseOutcome::bench_result(bench_measurements(1e-9, 0, 1e22, 7)), {},
                                "", summary));
  summary.exec_time = 123456789ns;
  ASSERT_TRUE(formatter.on_run_end(summary).ok());
  all += terminal.take();

  EXPECT_EQ(testing::json_lines_problems(all), "");
  // The reader gets back exactly what went in (captured output after lossy decoding).
  const std::size_t result_line_start = all.find("\"event\": \"ok\"");
  // The first "ok" event is the hostile passing case, since the lines before it use other event
  // words; the run end also says "ok" but comes later.
  ASSERT_NE(result_line_start, std::string::npos);
  // Steps back to the preceding line feed and forward to the next, which cuts out the one line
  // including its terminator.
  const std::size_t line_begin = all.rfind('\n', result_line_start) + 1;
  const std::string line = all.substr(line_begin, all.find('\n', line_begin) - line_begin + 1);
  EXPECT_EQ(testing::json_string_member(line, "name"), name);
  EXPECT_EQ(testing::json_string_member(line, "stdout"),
            "\x1b[31mred\x1b[0m\0\xEF\xBF\xBD\xEF\xBF\xBD]]>\n\"\\"s);
}

}  // namespace
}  // namespace runner
