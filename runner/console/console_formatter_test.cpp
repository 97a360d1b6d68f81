/*
 * Checks the exact text of the pretty and terse reports, and the colour mapping of the console
 * terminal. The formatter tests feed a formatter the calls a run would make, in the same order,
 * with a terminal that collects everything in a string. That string is then compared as a whole,
 * so spacing, empty lines and the places where colour starts and ends are all part of the
 * expectation. The RunSummary is filled by hand, because the formatters only read it.
 */
#include "runner/console/console_formatter.h"

#include <gtest/gtest.h>

#include <chrono>

#include "runner/console/console_terminal.h"

namespace runner {
namespace {

using std::chrono::milliseconds;

/// Shows colour changes inline as {N} and {/}, so whole outputs can be compared.
class MarkingTerminal final : public Terminal {
 public:
  IoStatus write(std::string_view bytes) override {
    text.append(bytes);
    return {};
  }
  IoStatus flush() override { return {}; }
  // The colour is written as its number, so green shows as {2}, yellow as {3} and red as {1}.
  IoResult<bool> set_foreground(Colour colour) override {
    text += '{';
    text += std::to_string(colour);
    text += '}';
    return true;
  }
  IoResult<bool> reset_attributes() override {
    text += "{/}";
    return true;
  }
  std::string text;
};

CaseDescriptor named(std::string_view name) {
  CaseDescriptor desc;
  desc.name = name;
  desc.case_kind = CaseKind::integration;
  return desc;
}

ReportedCase reported(std::string_view name, std::string output) { return {named(name), std::move(output)}; }

// With parallel off, the start call writes the case line up to " ... " and the result call
// finishes it. The width of 12 touches bench_a alone, because the other cases do not ask for
// padding: its 7 characters get 5 spaces.
TEST(PrettyFormatter, CaseLinesWithLabelsPaddingAndColours) {
  MarkingTerminal out;
  PrettyFormatter pretty(out, true, 12, false, std::nullopt);
  RunSummary summary;
  CaseDescriptor expects = named("golden_setup");
  expects.should_panic.form = ShouldPanic::Form::expected;
  CaseDescriptor ignored = named("skipped");
  ignored.ignore = true;
  // Set together with ignore to show that ignore suppresses the "should panic" label.
  ignored.should_panic.form = ShouldPanic::Form::expected;
  ignored.ignore_message = "slow";
  CaseDescriptor bench = named("bench_a");
  bench.name_padding = NamePadding::pad_on_right;
  CaseDescriptor compile = named("builds");
  compile.build_only = true;

  ASSERT_TRUE(pretty.on_run_start(1, std::nullopt));
  ASSERT_TRUE(pretty.on_case_start(expects));
  ASSERT_TRUE(pretty.on_case_result(expects, CaseOutcome::ok(), std::nullopt, "", summary));
  ASSERT_TRUE(pretty.on_case_start(ignored));
  ASSERT_TRUE(pretty.on_case_result(ignored, CaseOutcome::ignored(), std::nullopt, "", summary));
  ASSERT_TRUE(pretty.on_case_start(bench));
  ASSERT_TRUE(pretty.on_case_result(bench, CaseOutcome::time_limit_exceeded(), std::nullopt, "", summary));
  ASSERT_TRUE(pretty.on_case_start(compile));
  ASSERT_TRUE(pretty.on_case_result(compile, CaseOutcome::failed(), std::nullopt, "", summary));
  EXPECT_EQ(out.text,
            "\nrunning 1 test\n"
            "test golden_setup - should panic ... {2}ok{/}\n"
            "test skipped ... {3}ignored, slow{/}\n"
            "test bench_a      ... {1}FAILED (time limit exceeded){/}\n"
            "test builds - compile ... {1}FAILED{/}\n");
}

// With parallel on, the start call writes nothing, since other cases could report before this one
// ends. The long-running notice can therefore stand on its own line before the complete case line.
TEST(PrettyFormatter, ParallelWritesTheWholeLineAtTheEnd) {
  MarkingTerminal out;
  PrettyFormatter pretty(out, false, 0, true, std::nullopt);
  RunSummary summary;
  ASSERT_TRUE(pretty.on_run_start(9, 42));
  ASSERT_TRUE(pretty.on_case_start(named("a")));
  EXPECT_EQ(out.text, "\nrunning 9 tests (shuffle seed: 42)\n");
  ASSERT_TRUE(pretty.on_case_long_running(named("a")));
  ASSERT_TRUE(pretty.on_case_result(named("a"), CaseOutcome::ok(), std::nullopt, "", summary));
  EXPECT_EQ(out.text,
            "\nrunning 9 tests (shuffle seed: 42)\ntest a has been running for over 60 seconds\ntest a ... ok\n");
}

// No start call is needed here, because parallel mode writes the whole line with the result. Under
// the default limits 125 ms stays plain, 700 ms turns yellow and 1000 ms turns red.
TEST(PrettyFormatter, CaseTimesColouredByClass) {
  MarkingTerminal out;
  PrettyFormatter pretty(out, true, 0, true, TimeLimits{});
  RunSummary summary;
  for (long ms : {125, 700, 1000}) {
    ASSERT_TRUE(pretty.on_case_result(named("t"), CaseOutcome::ok(), milliseconds(ms), "", summary));
  }
  EXPECT_EQ(out.text,
            "test t ... {2}ok{/} <0.125s>\n"
            "test t ... {2}ok{/}{3} <0.700s>{/}\n"
            "test t ... {2}ok{/}{1} <1.000s>{/}\n");
}

// Covers the order of the sections, the blocks inside them and the sorted names. Blocks follow the
// order of the vectors, so zeta comes first, while the name lists put alpha and first at the top.
TEST(PrettyFormatter, FinalReportWithSectionsAndSummary) {
  MarkingTerminal out;
  PrettyFormatter pretty(out, false, 0, false, std::nullopt);
  RunSummary summary;
  summary.show_output = true;
  summary.passed = 2;
  summary.failed = 2;
  summary.ignored = 1;
  summary.filtered_out = 3;
  summary.exec_time = milliseconds(2414);
  // The empty output of alpha yields no block, yet alpha is still listed by name.
  summary.successes = {reported("zeta", "z out\n"), reported("alpha", "")};
  // The output starts with a newline, which is kept, and its invalid byte 0xFF is expected as EF
  // BF BD, the UTF-8 form of U+FFFD.
  summary.failures = {reported("second", "\nreport\xFF\n"), reported("first", "")};
  // The summary line prints the counters and not the lengths of these lists, so it says 2 failed
  // although three cases are listed as failures.
  summary.time_limit_failures = {reported("slow", "ignored text")};
  const IoResult<bool> succeeded = pretty.on_run_end(summary);
  ASSERT_TRUE(succeeded);
  EXPECT_FALSE(succeeded.value());
  EXPECT_EQ(out.text,
            "\nsuccesses:\n\n---- zeta stdout ----\nz out\n\n\nsuccesses:\n    alpha\n    zeta\n"
            "\nfailures:\n\n---- second stdout ----\n\nreport\xEF\xBF\xBD\n\n\nfailures:\n    first\n    second\n"
            "\nfailures (time limit exceeded):\n\n---- slow stdout ----\nignored text\n"
            "\nfailures (time limit exceeded):\n    slow\n"
            "\ntest result: FAILED. 2 passed; 2 failed; 1 ignored; 0 measured; 3 filtered out; finished in 2.41s\n\n");
}

// show_output is left at its default, so the successes section must be missing even though a
// success with output is recorded.
TEST(PrettyFormatter, PassingSummaryWithoutSections) {
  MarkingTerminal out;
  PrettyFormatter pretty(out, true, 0, false, std::nullopt);
  RunSummary summary;
  summary.passed = 9;
  summary.successes = {reported("quiet", "not shown without show_output")};
  // A zero duration is still a present value, so "finished in 0.00s" is printed; only an unset
  // time drops that part.
  summary.exec_time = milliseconds(0);
  ASSERT_TRUE(pretty.on_run_end(summary).value());
  EXPECT_EQ(out.text,
            "\ntest result: {2}ok{/}. 9 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 0.00s\n\n");
}

// The empty line before the counts separates them from listed cases, so it is absent when nothing
// was listed.
TEST(PrettyFormatter, Listing) {
  MarkingTerminal out;
  PrettyFormatter pretty(out, false, 0, false, std::nullopt);
  ASSERT_TRUE(pretty.on_list_start());
  ASSERT_TRUE(pretty.on_list_case(named("golden_setup"), "test"));
  ASSERT_TRUE(pretty.on_list_end({1, 0, 0}));
  EXPECT_EQ(out.text, "golden_setup: test\n\n1 test, 0 benchmarks\n");
  MarkingTerminal empty;
  PrettyFormatter nothing(empty, false, 0, false, std::nullopt);
  ASSERT_TRUE(nothing.on_list_end({0, 0, 0}));
  EXPECT_EQ(empty.text, "0 tests, 0 benchmarks\n");
}

// A failure first closes the open line of marks with the number of cases reported so far. Five
// dots give " 5/9"; the failure itself is the sixth case and the ignored one the seventh, so the
// next line closes with " 7/9". A case over its time limit reads plain FAILED here.
TEST(TerseFormatter, FailureLineEndsTheLineOfDots) {
  MarkingTerminal out;
  TerseFormatter terse(out, false, 0, true);
  RunSummary summary;
  ASSERT_TRUE(terse.on_run_start(9, std::nullopt));
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(terse.on_case_result(named("p"), CaseOutcome::ok(), std::nullopt, "", summary));
  ASSERT_TRUE(terse.on_case_result(named("golden_setup"), CaseOutcome::failed(), std::nullopt, "", summary));
  ASSERT_TRUE(terse.on_case_result(named("q"), CaseOutcome::ignored(), std::nullopt, "", summary));
  ASSERT_TRUE(terse.on_case_result(named("r"), CaseOutcome::time_limit_exceeded(), std::nullopt, "", summary));
  EXPECT_EQ(out.text, "\nrunning 9 tests\n..... 5/9\ngolden_setup --- FAILED\ni 7/9\nr --- FAILED\n");
}

// The section appears because failed is 1, but it is built from the failures list, which is empty.
// That leaves the heading twice with no block and no name, and the slow case is not mentioned.
TEST(TerseFormatter, FinalReportListsFailuresEvenWhenOnlyTimeLimitsFailed) {
  MarkingTerminal out;
  TerseFormatter terse(out, false, 0, false);
  ASSERT_TRUE(terse.on_run_start(1, std::nullopt));
  RunSummary summary;
  summary.total = 1;
  summary.failed = 1;
  // exec_time stays unset, so the expected summary ends without a "finished in" part.
  summary.time_limit_failures = {reported("slow", "x")};
  ASSERT_FALSE(terse.on_run_end(summary).value());
  EXPECT_EQ(out.text,
            "\nrunning 1 test\n\nfailures:\n\nfailures:\n"
            "\ntest result: FAILED. 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out\n\n");
}

// The message follows the summary line and is taken from ignored_cases, so the test fills that
// list as well as the counter.
TEST(TerseFormatter, SingleIgnoredCaseShowsItsMessage) {
  MarkingTerminal out;
  TerseFormatter terse(out, false, 0, false);
  ASSERT_TRUE(terse.on_run_start(1, std::nullopt));
  CaseDescriptor ignored = named("golden_setup");
  ignored.ignore_message = "slow";
  RunSummary summary;
  summary.ignored = 1;
  summary.ignored_cases = {{ignored, ""}};
  ASSERT_TRUE(terse.on_case_result(ignored, CaseOutcome::ignored(), std::nullopt, "", summary));
  ASSERT_TRUE(terse.on_run_end(summary).value());
  EXPECT_EQ(out.text,
            "\nrunning 1 test\ni\ntest result: ok. 0 passed; 0 failed; 1 ignored; 0 measured; 0 filtered out\n\n"
            "test: golden_setup, ignore_message: slow\n\n");
}

// Each pair is checked in both directions. Colour 1 maps to 4 because red and blue swap places,
// and colour 9 maps to 12 because the bright bit, worth 8, is carried over unchanged.
TEST(ConsoleAttributeTerminal, ColourNumbersToAttributeBitsAndBack) {
  const std::pair<Colour, std::uint16_t> table[] = {{0, 0},  {1, 4},  {2, 2},  {3, 6},  {4, 1},  {5, 5},
                                                    {6, 3},  {7, 7},  {9, 12}, {10, 10}, {14, 11}, {15, 15}};
  for (const auto& [colour, bits] : table) {
    EXPECT_EQ(ConsoleAttributeTerminal::attribute_bits(colour), bits) << colour;
    EXPECT_EQ(ConsoleAttributeTerminal::colour_of_nibble(bits), colour) << colour;
  }
}

}  // namespace
}  // namespace runner
