/*
 * Compares JUnit documents with their exact expected text and, where the wording matters less than
 * the meaning, reads them back through an XML reader. In the fixture, result() hands a case to the
 * formatter, which holds it, and finish() ends the run, takes the written text and keeps it for
 * the XML check in TearDown. Totals and the success flag come from the fixture's summary and not
 * from the cases, so a test sets those fields itself before finishing.
 */
#include "runner/formatters/junit_formatter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/document_checks.h"
#include "tests/support/recording_terminal.h"

namespace runner {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr const char* declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
// The closing text carries the document's one raw line feed; line feeds from cases are written as
// character references.
constexpr const char* tail = "<system-out/><system-err/></testsuite></testsuites>\n";

// The integration kind keeps the name whole and gives a fixed class name, so the expected
// fragments need no splitting.
CaseDescriptor integration_case(std::string_view name) {
  CaseDescriptor desc;
  desc.name = name;
  desc.case_kind = CaseKind::integration;
  return desc;
}

// Repeats the suite element as the formatter writes it, including the space before the closing
// bracket and an errors count fixed at 0.
std::string suite_opening(std::size_t failures, std::size_t tests, std::size_t skipped) {
  return "<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
         std::to_string(failures) + "\" tests=\"" + std::to_string(tests) + "\" skipped=\"" +
         std::to_string(skipped) + "\" >";
}

TEST(SplitClassName, ByCaseKind) {
  SKIP_WITHOUT_XML_READER();
  // The rows cover the edges of splitting. A unit name splits at the last "::" found from the
  // left, and a single colon does not count. A doctest name needs exactly one " - " with its
  // spaces, so "a-b" and "a - b - c" both fall back, and white space around the two parts is
  // trimmed. Integration and unknown names are left whole even when they contain "::".
  const struct {
    CaseKind kind;
    const char* name;
    const char* class_name;
    const char* test_name;
  } cases[] = {
      {CaseKind::unit, "net::tcp::connects", "net::tcp", "connects"},
      {CaseKind::unit, "net::connects", "net", "connects"},
      {CaseKind::unit, "connects", "global", "connects"},
      {CaseKind::unit, "a::b:c", "a", "b:c"},
      {CaseKind::unit, "a:::b", "a", ":b"},
      {CaseKind::unit, "a::::b", "a::", "b"},
      {CaseKind::integration, "golden_setup", "integration", "golden_setup"},
      {CaseKind::integration, "a::b", "integration", "a::b"},
      {CaseKind::doctest, "src/lib.rs - parse (line 12)", "src/lib.rs", "parse (line 12)"},
      {CaseKind::doctest, "  spaced \t -  name\t", "spaced", "name"},
      {CaseKind::doctest, "no separator", "doctest", "no separator"},
      {CaseKind::doctest, "a - b - c", "doctest", "a - b - c"},
      {CaseKind::doctest, "a-b", "doctest", "a-b"},
      {CaseKind::doctest, "a - - b", "a", "- b"},
      {CaseKind::unknown, "x::y", "unknown", "x::y"},
  };
  for (const auto& c : cases) {
    const ClassAndTestName names = split_class_name(c.kind, c.name);
    EXPECT_EQ(names.class_name, c.class_name) << c.name;
    EXPECT_EQ(names.test_name, c.test_name) << c.name;
  }
}

class JunitFormatterTest : public ::testing::Test {
 protected:
  // Every document a test finished must also read as XML.
  void TearDown() override {
    for (const std::string& document : documents) EXPECT_EQ(testing::xml_problems(document), "") << document;
  }

  void result(const CaseDescriptor& desc, const CaseOutcome& outcome, std::optional<Duration> exec_time = {},
              std::string_view out = {}) {
    // ASSERT leaves only this helper, not the calling test, which carries on after the failure is
    // recorded.
    ASSERT_TRUE(formatter.on_case_result(desc, outcome, exec_time, out, summary).ok());
  }
  /// The document body written by on_run_end, which must report `success`.
  std::string finish(bool success) {
    // The function returns a string, so ASSERT cannot be used; the second ok() check keeps value()
    // from being read on an error.
    const auto end = formatter.on_run_end(summary);
    EXPECT_TRUE(end.ok());
    if (end.ok()) {
      EXPECT_EQ(end.value(), success);
    }
    // Takes whatever was written since the last take. A test that calls on_run_start must take the
    // declaration first if it compares the body alone. A body without a declaration is still
    // well-formed XML 1.0.
    documents.push_back(terminal.take());
    return documents.back();
  }

  testing::RecordingTerminal terminal;
  JunitFormatter formatter{terminal};
  RunSummary summary;
  std::vector<std::string> documents;
};

TEST_F(JunitFormatterTest, NineGoldenCasesPassing) {
  const char* names[] = {"golden_setup",  "golden_config_get", "golden_version",
                         "golden_help",   "golden_list_empty", "golden_remove",
                         "golden_pipe_a", "golden_pipe_b",     "golden_unknown"};
  ASSERT_TRUE(formatter.on_run_start(9, std::nullopt).ok());
  EXPECT_EQ(terminal.take(), declaration);
  std::string fragments;
  for (const char* name : names) {
    ASSERT_TRUE(formatter.on_case_start(integration_case(name)).ok());
    ASSERT_TRUE(formatter.on_case_long_running(integration_case(name)).ok());
    // The output is not empty, but the summary does not ask for it, so the expected element is
    // self-closing. With no execution time, the time attribute is 0.
    result(integration_case(name), CaseOutcome::ok(), {}, "printed but not shown");
    fragments += "<testcase classname=\"integration\" name=\""s + name + "\" time=\"0\"/>";
  }
  // Case starts, notices and results leave the output alone until the end.
  EXPECT_EQ(terminal.text(), "");
  // Setting the totals after the results is enough, as they are read when the run ends.
  summary.total = 9;
  summary.passed = 9;
  EXPECT_EQ(finish(true), suite_opening(0, 9, 0) + fragments + tail);
  EXPECT_EQ(terminal.attribute_calls, 0u);
}

TEST_F(JunitFormatterTest, FragmentsByOutcome) {
  const CaseDescriptor desc = integration_case("golden_setup");
  // Stops right after the quote that opens the time value, so a row supplies the time and the rest
  // of the element.
  const std::string opening = R"(<testcase classname="integration" name="golden_setup" time=")";
  BenchMeasurements bench;
  // This sum is what a benchmark prints as its time, in nanoseconds; the 3s execution time in its
  // row must not appear.
  bench.summary.sample_sum = 123456.5;

  // Two rows show how captured text is wrapped. The "]]>" in "a]]>b" would close the section
  // early, so it is divided between two sections. The line feed in "x\n" is placed between
  // sections as &#xA;, which leaves an empty section at the end. In a message, quotes, angle
  // brackets, ampersands, tabs and line feeds become references.
  const struct {
    const char* what;
    CaseOutcome outcome;
    std::optional<Duration> exec_time;
    std::string out;
    bool show_output;
    std::string fragment;
  } cases[] = {
      {"ok", CaseOutcome::ok(), 250ms, "", true, opening + "0.25\"/>"},
      {"ok hides output", CaseOutcome::ok(), 1500ms, "hi", false, opening + "1.5\"/>"},
      {"ok shows output",
       CaseOutcome::ok(),
       {},
       "hi",
       true,
       opening + "0\"><system-out><![CDATA[hi]]></system-out></testcase>"},
      {"failed without output",
       CaseOutcome::failed(),
       {},
       "",
       false,
       opening + "0\"><failure type=\"assert\"/></testcase>"},
      {"failed with output",
       CaseOutcome::failed(),
       {},
       "a]]>b",
       false,
       opening +
           "0\"><failure type=\"assert\"/><system-out><![CDATA[a]]]]><![CDATA[>b]]></system-out></testcase>"},
      {"failed with message", CaseOutcome::failed_with_message("exit code mismatch for setup"), 2s, "x\n",
       false,
       opening + "2\"><failure message=\"exit code mismatch for setup\" type=\"assert\"/>"
                 "<system-out><![CDATA[x]]>&#xA;<![CDATA[]]></system-out></testcase>"},
      {"message with markup and lines",
       CaseOutcome::failed_with_message("left: \"1\"\n<right> & 2\t."),
       {},
       "",
       false,
       opening + "0\"><failure message=\"left: &quot;1&quot;&#xA;&lt;right&gt; &amp; 2&#x9;.\" "
                 "type=\"assert\"/></testcase>"},
      {"time limit exceeded never shows output", CaseOutcome::time_limit_exceeded(), 1000ms, "out", true,
       opening + "1\"><failure type=\"timeout\"/></testcase>"},
      {"ignored writes nothing", CaseOutcome::ignored(), {}, "", true, ""},
      {"bench in nanoseconds", CaseOutcome::bench_result(bench), 3s, "out", true,
       R"(<testcase classname="benchmark::integration" name="golden_setup" time="123456.5" />)"},
  };
  for (const auto& c : cases) {
    summary.show_output = c.show_output;
    result(desc, c.outcome, c.exec_time, c.out);
    // Success is expected even for the failing rows because summary.failed stays 0. One formatter
    // can serve all rows, since ending a run empties its list.
    EXPECT_EQ(finish(true), suite_opening(0, 0, 0) + c.fragment + tail) << c.what;
  }
}

// A case whose checks let it go on names every failure in its one failure element.
TEST_F(JunitFormatterTest, EveryFailureOfACaseThatWentOnIsInItsFailureText) {
  const CaseDescriptor desc = integration_case("golden_setup");
  const std::string opening = R"(<testcase classname="integration" name="golden_setup" time="0"><failure )";
  CaseOutcome failed = CaseOutcome::failed();
  // The line feed after the second failure is dropped, while the one between the two becomes
  // &#xA;. The brackets in "<one>" need no escaping inside a CDATA section.
  failed.failures = "a.cpp:1:2: first <one>\na.cpp:3:4: second\n";
  result(desc, failed, {}, "out");
  EXPECT_EQ(finish(true), suite_opening(0, 0, 0) + opening +
                              "type=\"assert\"><![CDATA[a.cpp:1:2: first <one>]]>&#xA;<![CDATA[a.cpp:3:4: "
                              "second]]></failure><system-out><![CDATA[out]]></system-out></testcase>" + tail);
  // With both kinds of text present, the message goes into the attribute and the failures into the
  // element's content. No output was captured this time, so there is no system-out element.
  CaseOutcome with_message = CaseOutcome::failed_with_message("test did not panic");
  with_message.failures = "a.cpp:1:2: x\n";
  result(desc, with_message);
  EXPECT_EQ(finish(true), suite_opening(0, 0, 0) + opening +
                              "message=\"test did not panic\" type=\"assert\"><![CDATA[a.cpp:1:2: x]]>"
                              "</failure></testcase>" + tail);
}

TEST_F(JunitFormatterTest, SuiteCountsAndNames) {
  CaseDescriptor unit;
  unit.name = "net::tcp::connects";
  unit.case_kind = CaseKind::unit;
  result(unit, CaseOutcome::failed());
  // The ignored case is held like the others but yields no element: three results give two
  // testcase elements, and it shows up only as skipped="1".
  result(integration_case("golden_help"), CaseOutcome::ignored());
  result(integration_case("golden_version"), CaseOutcome::ok());
  summary.total = 3;
  summary.passed = 1;
  summary.failed = 1;
  summary.ignored = 1;
  EXPECT_EQ(
      finish(false),
      suite_opening(1, 3, 1) +
          R"(<testcase classname="net::tcp" name="connects" time="0"><failure type="assert"/></testcase>)"
          R"(<testcase classname="integration" name="golden_version" time="0"/>)" +
          tail);
}

// The held results are consumed by the document: a second end writes an empty suite.
TEST_F(JunitFormatterTest, RunEndEmptiesTheList) {
  result(integration_case("golden_setup"), CaseOutcome::ok());
  finish(true);
  EXPECT_EQ(finish(true), suite_opening(0, 0, 0) + tail);
}

TEST_F(JunitFormatterTest, WriteErrorStopsTheDocument) {
  terminal.fail_from_write(0);
  EXPECT_FALSE(formatter.on_run_start(1, std::nullopt).ok());

  // A new terminal and formatter are needed because the fixture's terminal already fails from its
  // first write. Results on the new pair write nothing, so its writes are counted from on_run_end:
  // 0 is the suite opening and 1 is the first fragment.
  testing::RecordingTerminal failing;
  JunitFormatter late{failing};
  ASSERT_TRUE(late.on_case_result(integration_case("a"), CaseOutcome::ok(), {}, "", summary).ok());
  ASSERT_TRUE(late.on_case_result(integration_case("b"), CaseOutcome::ok(), {}, "", summary).ok());
  failing.fail_from_write(1);  // the first fragment
  const auto end = late.on_run_end(summary);
  ASSERT_FALSE(end.ok());
  // The document stops after the opening: neither the second case nor the closing tags are
  // attempted. It was not made through finish(), so TearDown does not try to read the incomplete
  // text.
  EXPECT_EQ(failing.text(), suite_opening(0, 0, 0));
}

// What a case printed reads back from the document as it was printed, carriage returns and
// section markup included; the suite's own empty system-out element comes last.
TEST_F(JunitFormatterTest, CapturedTextReadsBackByteForByte) {
  // Mixes lone carriage returns, CRLF pairs and CDATA markers. An XML reader turns a raw CR or
  // CRLF into a single line feed, so carriage returns survive only as &#xD;.
  const std::string output = "10%\r100%\r\nCRLF\r\n<![CDATA[\n]]>\r<![CDATA[]]>\n\r";
  // Needed for the passing case; the failed one shows its output either way.
  summary.show_output = true;
  result(integration_case("golden_setup"), CaseOutcome::failed(), {}, output);
  result(integration_case("golden_help"), CaseOutcome::ok(), {}, output);
  summary.total = 2;
  summary.failed = 1;
  summary.passed = 1;
  const std::string document = finish(false);
  // Two elements come from the cases, and the empty one is the suite's own.
  EXPECT_EQ(testing::xml_element_texts(document, "system-out"),
            (std::vector<std::string>{output, output, ""}));
  EXPECT_NE(document.find("<system-out><![CDATA[10%]]>&#xD;<![CDATA[100%]]>&#xD;&#xA;<![CDATA[CRLF]]>&#xD;"
                          "&#xA;<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]]]><![CDATA[>]]>&#xD;"
                          "<![CDATA[<![CDATA[]]]]><![CDATA[>]]>&#xA;&#xD;<![CDATA[]]></system-out>"),
            std::string::npos)
      << document;
}

// The whole document stays one line and well-formed whatever the cases printed or were named.
TEST_F(JunitFormatterTest, HostileDocumentIsWellFormedAndReadsBack) {
  SKIP_WITHOUT_XML_READER();
  // The s suffix keeps the NUL and what follows it. The bytes 0xFF and 0xC0 are not valid UTF-8,
  // and ESC and NUL are not allowed in XML 1.0 even as references.
  const std::string output = "\x1b[31mred\x1b[0m\0 ]]> <?xml version=\"1.0\"?>\n\xFF\xC0 end\n\n<![CDATA["s;
  const std::string message = "expected \"a\" <b> & c\n\tsecond line\x01\xFE";
  CaseDescriptor unit;
  unit.name = "odd<&\"'>::name\twith\ttabs";
  unit.case_kind = CaseKind::unit;
  CaseDescriptor doctest;
  doctest.name = "file.rs - item<T> (line 3)";
  doctest.case_kind = CaseKind::doctest;
  BenchMeasurements bench;
  // Small enough that a general number format would choose an exponent; the document must say
  // 0.0000001.
  bench.summary.sample_sum = 1e-7;

  summary.show_output = true;
  ASSERT_TRUE(formatter.on_run_start(6, 1).ok());
  result(unit, CaseOutcome::failed_with_message(message), 1ns, output);
  result(unit, CaseOutcome::ok(), 1s, output);
  result(doctest, CaseOutcome::failed(), 0ns, output);
  result(integration_case("golden_setup"), CaseOutcome::time_limit_exceeded(), 5s, output);
  result(integration_case("golden_help"), CaseOutcome::ignored());
  result(doctest, CaseOutcome::bench_result(bench), {}, output);
  // The totals match the six results: three failures (the message, the doctest and the time
  // limit), one ignored, one passed and one measured.
  summary.total = 6;
  summary.failed = 3;
  summary.ignored = 1;
  summary.passed = 1;
  summary.measured = 1;
  ASSERT_TRUE(formatter.on_run_end(summary).ok());
  // The declaration was not taken, so the text is the complete document from its first byte.
  const std::string document = terminal.text();

  // The single raw line feed is the final one, although names, messages and outputs contained
  // others.
  EXPECT_EQ(std::count(document.begin(), document.end(), '\n'), 1) << document;
  EXPECT_EQ(document.back(), '\n');
  ASSERT_EQ(testing::xml_problems(document), "") << document;

  // The UTF-8 form of U+FFFD, which stands in for a forbidden character or an invalid byte, one
  // for one in these inputs: the message's 0x01 and 0xFE give two.
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(testing::xml_xpath_string(document, "//testcase[1]/@classname"), "odd<&\"'>");
  // A reader turns a raw tab in an attribute into a space, so getting tabs back shows that they
  // were written as references.
  EXPECT_EQ(testing::xml_xpath_string(document, "//testcase[1]/@name"), "name\twith\ttabs");
  EXPECT_EQ(testing::xml_xpath_string(document, "//testcase[1]/failure/@message"),
            "expected \"a\" <b> & c\n\tsecond line" + fffd + fffd);
  EXPECT_EQ(testing::xml_xpath_string(document, "//testcase[1]/system-out"),
            fffd + "[31mred" + fffd + "[0m" + fffd + " ]]> <?xml version=\"1.0\"?>\n" + fffd + fffd +
                " end\n\n<![CDATA[");
  EXPECT_EQ(testing::xml_xpath_string(document, "//testcase[3]/@classname"), "file.rs");
  EXPECT_EQ(testing::xml_xpath_string(document, "//testcase[3]/@name"), "item<T> (line 3)");
  // The benchmark was the sixth result but is the fifth element, because the ignored case before
  // it wrote nothing.
  EXPECT_EQ(testing::xml_xpath_string(document, "//testcase[5]/@classname"), "benchmark::file.rs");
  EXPECT_EQ(testing::xml_xpath_string(document, "//testcase[5]/@time"), "0.0000001");
  EXPECT_EQ(testing::xml_xpath_string(document, "count(//testcase)"), "5");
  // The fourth element is the case that exceeded its time limit, whose output is left out even
  // with show_output set.
  EXPECT_EQ(testing::xml_xpath_string(document, "count(//testcase[4]/system-out)"), "0");
}

}  // namespace
}  // namespace runner
