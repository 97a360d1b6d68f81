/*
 * Pins the exact failure texts of the runner's boolean, predicate, comparison and expect checks,
 * and that checks which hold raise nothing. The check under test runs in a lambda given to
 * raised_by, whose result is empty if nothing was raised, or to message_raised_by, which yields
 * the message alone. Expected texts repeat the operands as the source spells them, so renaming a
 * local or reformatting an operand inside a check means editing the string next to it.
 */
#include "runner/check/assertions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runner/check/raised_by.h"

namespace runner {
namespace {

using testing::Raised;
using testing::message_raised_by;
using testing::raised_by;

// Has equality but no output operator, so a failure has only its size to show.
struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};

// Ordering and an output operator are all it offers, so it suits RUNNER_ASSERT_LT but not an
// equality check.
struct Named {
  std::string name;
  bool operator<(const Named& other) const { return name < other.name; }
};
std::ostream& operator<<(std::ostream& out, const Named& named) {
  return out << "Named(" << named.name << ")";
}

TEST(RunnerAssert, NamesTheConditionAsWritten) {
  const int count = 3;
  EXPECT_FALSE(raised_by([&] { RUNNER_ASSERT(count > 2); }));
  // Relational operators group from the left, so in `Decomposer{} <= count > 5` count is captured
  // first and then compared with 5, which gives "3 > 5".
  const auto raised = raised_by([&] { RUNNER_ASSERT(count > 5); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->message, "assertion failed: count > 5\n  values: 3 > 5");
  // The message goes on the first line, after the condition and before the values.
  const auto with_message = raised_by([&] { RUNNER_ASSERT(count == 0, "the queue drains"); });
  ASSERT_TRUE(with_message);
  EXPECT_EQ(with_message->message, "assertion failed: count == 0: the queue drains\n  values: 3 == 0");
}

// Trial division up to the square root: 4 fails at d = 2, while for 5 the loop ends at d = 3
// because 9 > 5. Below 2 the loop never runs and the final test answers false.
bool is_prime(int n) {
  for (int d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return n > 1;
}

// A comparison shows its two sides; a condition of another form keeps its meaning (the short
// circuit that guards a null pointer included) and shows its text alone.
TEST(RunnerAssert, TakesAComparisonApartWhereItsFormAllows) {
  const std::string name = "kept";
  const std::vector<int> sizes{1, 2};
  const int* none = nullptr;
  // The checks run while the array is being initialised. In the bitwise row 6 & 1 is 0, a plain
  // int with no sides to show. In the braced row the preprocessor splits at the comma inside {1,
  // 3}, as only parentheses protect commas, yet the expected text has the operand whole and "why"
  // as the message.
  const struct Row {
    const char* what;
    std::optional<std::string> message;
    std::string expected;
  } rows[] = {
      {"texts", message_raised_by([&] { RUNNER_ASSERT(name == "lost"); }),
       "assertion failed: name == \"lost\"\n  values: \"kept\" == \"lost\""},
      {"sizes of different signedness", message_raised_by([&] { RUNNER_ASSERT(sizes.size() >= 3); }),
       "assertion failed: sizes.size() >= 3\n  values: 2 >= 3"},
      {"a call alone", message_raised_by([] { RUNNER_ASSERT(is_prime(4)); }), "assertion failed: is_prime(4)"},
      {"a short circuit", message_raised_by([&] { RUNNER_ASSERT(none != nullptr && *none == 1); }),
       "assertion failed: none != nullptr && *none == 1"},
      {"a bitwise test", message_raised_by([] { RUNNER_ASSERT(6 & 1); }), "assertion failed: 6 & 1"},
      {"a braced operand", message_raised_by([&] { RUNNER_ASSERT(std::vector<int>{1, 3} == sizes, "why"); }),
       "assertion failed: std::vector<int>{1, 3} == sizes: why\n  values: { 1, 3 } == { 1, 2 }"},
  };
  // An empty optional equals no string, so a check that failed to raise is reported here under its
  // row's name without being dereferenced.
  for (const Row& row : rows) EXPECT_EQ(row.message, row.expected) << row.what;
  // The left side is true, so the null pointer on the right is never read.
  EXPECT_FALSE(raised_by([&] { RUNNER_ASSERT(none == nullptr || *none == 1); }));
}

TEST(RunnerAssert, APredicateShowsEachArgument) {
  const int n = 4;
  EXPECT_FALSE(raised_by([] { RUNNER_ASSERT_PRED(is_prime, 5); }));
  EXPECT_EQ(message_raised_by([&] { RUNNER_ASSERT_PRED(is_prime, n); }), "assertion failed: is_prime(n)\n  n = 4");
  // With n = 4 the call below is divides(3, 10), and 10 % 3 is 1, so it fails. The arguments are
  // shown by expression and by value.
  const auto divides = [](int d, int m) { return m % d == 0; };
  EXPECT_EQ(message_raised_by([&] { RUNNER_ASSERT_PRED(divides, n - 1, n + 6); }),
            "assertion failed: divides(n - 1, n + 6)\n  n - 1 = 3\n  n + 6 = 10");
}

// C strings compare their characters, never their addresses; a null one is no text.
TEST(RunnerAssert, CStringsCompareAsText) {
  // An array of its own, so its address differs from that of the literal and only a comparison of
  // characters can find the two equal.
  char buffer[] = "abc";
  const char* same = "abc";
  const char* none = nullptr;
  EXPECT_FALSE(raised_by([&] { RUNNER_ASSERT_EQ(buffer, same); }));
  EXPECT_FALSE(raised_by([&] { RUNNER_ASSERT_EQ(same, std::string("abc")); }));
  EXPECT_FALSE(raised_by([&] { RUNNER_ASSERT_NE(none, "abc"); }));
  // Two null C strings count as equal. The cast gives the operand the type const char* instead of
  // std::nullptr_t.
  EXPECT_FALSE(raised_by([&] { RUNNER_ASSERT_EQ(none, static_cast<const char*>(nullptr)); }));
  // The null side reads nullptr without quotes, which keeps it apart from a string holding that
  // word.
  EXPECT_EQ(message_raised_by([&] { RUNNER_ASSERT_EQ(none, "x"); }),
            "assertion `left == right` failed: none == \"x\"\n  left: nullptr\n right: \"x\"");
  EXPECT_EQ(message_raised_by([&] { RUNNER_ASSERT_EQ(buffer, "abd"); }),
            "assertion `left == right` failed: buffer == \"abd\"\n  left: \"abc\"\n right: \"abd\"");
}

TEST(RunnerAssert, FailsAtTheLineOfTheCheck) {
  // The check must stay on the very next line. Anything put between the two, even a comment, makes
  // the expected line number wrong.
  const int line = __LINE__ + 1;
  const auto raised = raised_by([] { RUNNER_ASSERT_EQ(2 + 2, 5); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->where.line, static_cast<std::uint32_t>(line));
  // Both become std::string because EXPECT_EQ on two C string pointers would compare addresses.
  EXPECT_EQ(std::string(raised->where.file), std::string(__FILE__));
}

TEST(RunnerAssertComparisons, EachOperatorFailsWithBothValuesAndTheExpression) {
  const int four = 4;
  const int five = 5;
  const struct {
    std::optional<Raised> raised;
    std::string text;
  } cases[] = {
      {raised_by([&] { RUNNER_ASSERT_EQ(2 + 2, five); }),
       "assertion `left == right` failed: 2 + 2 == five\n  left: 4\n right: 5"},
      {raised_by([&] { RUNNER_ASSERT_NE(four, 2 * 2); }),
       "assertion `left != right` failed: four != 2 * 2\n  left: 4\n right: 4"},
      {raised_by([&] { RUNNER_ASSERT_LT(five, four); }),
       "assertion `left < right` failed: five < four\n  left: 5\n right: 4"},
      {raised_by([&] { RUNNER_ASSERT_LE(five, four); }),
       "assertion `left <= right` failed: five <= four\n  left: 5\n right: 4"},
      {raised_by([&] { RUNNER_ASSERT_GT(four, five); }),
       "assertion `left > right` failed: four > five\n  left: 4\n right: 5"},
      {raised_by([&] { RUNNER_ASSERT_GE(four, five, "need " + std::to_string(five)); }),
       "assertion `left >= right` failed: four >= five: need 5\n  left: 4\n right: 5"},
  };
  // ASSERT_TRUE leaves the test at the first case that did not raise, so later cases go unchecked
  // in that run. The streamed text tells which case it was.
  for (const auto& c : cases) {
    ASSERT_TRUE(c.raised) << c.text;
    EXPECT_EQ(c.raised->message, c.text);
  }
  // The equal pairs, 4 <= 4 and 5 >= 5, cover the boundary that separates LE and GE from LT and
  // GT.
  EXPECT_FALSE(raised_by([&] {
    RUNNER_ASSERT_EQ(four, 4);
    RUNNER_ASSERT_NE(four, five);
    RUNNER_ASSERT_LT(four, five);
    RUNNER_ASSERT_LE(four, four);
    RUNNER_ASSERT_GT(five, four);
    RUNNER_ASSERT_GE(five, five);
  }));
}

TEST(RunnerAssertComparisons, ValuesUseTheirOutputOperatorElseTheirSize) {
  const auto streamed = raised_by([] { RUNNER_ASSERT_LT(Named{"b"}, Named{"a"}); });
  ASSERT_TRUE(streamed);
  EXPECT_EQ(
      streamed->message,
      "assertion `left < right` failed: Named{\"b\"} < Named{\"a\"}\n  left: Named(b)\n right: Named(a)");

  const auto text = raised_by([] { RUNNER_ASSERT_EQ(std::string("got"), "want"); });
  ASSERT_TRUE(text);
  EXPECT_EQ(text->message,
            "assertion `left == right` failed: std::string(\"got\") == \"want\"\n  left: \"got\"\n right: \"want\"");

  // Flags read as words, not as 1 and 0.
  const auto flags = raised_by([] { RUNNER_ASSERT_EQ(true, false); });
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->message, "assertion `left == right` failed: true == false\n  left: true\n right: false");

  const char* no_name = nullptr;
  const char* some_name = "x";
  const auto null_pointer = raised_by([&] { RUNNER_ASSERT_EQ(no_name, some_name); });
  ASSERT_TRUE(null_pointer);
  EXPECT_EQ(null_pointer->message,
            "assertion `left == right` failed: no_name == some_name\n  left: nullptr\n right: \"x\"");

  // Never its bytes, which may hold pointers and padding rather than anything the reader knows.
  static_assert(sizeof(Point) == 8);
  // The parentheses keep the commas in the braces from splitting the macro's arguments, and they
  // appear in the expected text. The 8 there is the size asserted just above. Both sides print
  // alike although the points differ.
  const auto bytes = raised_by([] { RUNNER_ASSERT_EQ((Point{1, 2}), (Point{1, 258})); });
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->message,
            "assertion `left == right` failed: (Point{1, 2}) == (Point{1, 258})\n"
            "  left: <8-byte object>\n right: <8-byte object>");
}

#define ASSERTIONS_TEST_LIMIT 3

TEST(RunnerAssertComparisons, OperandsKeepTheirSpelling) {
  // The # operator takes an argument unexpanded, but an argument first handed on to another macro
  // is expanded. Spelling the operand as 3 in the first line would show that this had happened.
  const auto raised = raised_by([] { RUNNER_ASSERT_LT(ASSERTIONS_TEST_LIMIT, 2); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->message,
            "assertion `left < right` failed: ASSERTIONS_TEST_LIMIT < 2\n  left: 3\n right: 2");
}

TEST(RunnerAssertComparisons, EvaluateEachOperandOnce) {
  int calls = 0;
  const auto next = [&] { return ++calls; };
  // Evaluating an operand again for the message would raise the count above 2 and show later
  // numbers. The values 1 and 2 also pin that the left operand is evaluated first.
  const auto raised = raised_by([&] { RUNNER_ASSERT_EQ(next(), next()); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(raised->message, "assertion `left == right` failed: next() == next()\n  left: 1\n right: 2");
}

TEST(RunnerAssertComparisons, ContainersOptionalsAndFloatsShowWhatTheyHold) {
  // The left operand has bare commas and the right one is parenthesised, so the preprocessor sees
  // four arguments, yet each operand must come back as written.
  const auto vectors = raised_by([] { RUNNER_ASSERT_EQ(std::vector<int>{1, 2, 3}, (std::vector<int>{1, 2, 4})); });
  ASSERT_TRUE(vectors);
  EXPECT_EQ(vectors->message,
            "assertion `left == right` failed: std::vector<int>{1, 2, 3} == (std::vector<int>{1, 2, 4})\n"
            "  left: { 1, 2, 3 }\n right: { 1, 2, 4 }");

  // An empty optional differs from any value. It reads none, and the plain int beside it is not
  // dressed up as an optional.
  const auto optional = raised_by([] { RUNNER_ASSERT_EQ(std::optional<int>{}, 5); });
  ASSERT_TRUE(optional);
  EXPECT_EQ(optional->message, "assertion `left == right` failed: std::optional<int>{} == 5\n  left: none\n right: 5");

  // The difference too, where two values that look alike differ.
  const auto sum = raised_by([] { RUNNER_ASSERT_EQ(0.1 + 0.2, 0.3); });
  ASSERT_TRUE(sum);
  // The difference is 2^-54, one step between neighbouring doubles in this range.
  EXPECT_EQ(sum->message,
            "assertion `left == right` failed: 0.1 + 0.2 == 0.3\n  left: 0.30000000000000004\n right: 0.3\n"
            "  diff: 5.551115123125783e-17");
  // An ordering check on floats has no diff line.
  const auto ordered = raised_by([] { RUNNER_ASSERT_LT(0.5, 0.25); });
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->message, "assertion `left < right` failed: 0.5 < 0.25\n  left: 0.5\n right: 0.25");

  // The quotes make the trailing space visible.
  const auto spaces = raised_by([] { RUNNER_ASSERT_EQ(std::string("a b "), "a b"); });
  ASSERT_TRUE(spaces);
  EXPECT_EQ(spaces->message,
            "assertion `left == right` failed: std::string(\"a b \") == \"a b\"\n  left: \"a b \"\n right: \"a b\"");
}

TEST(RunnerAssertComparisons, TextsOfSeveralLinesFailWithALineDiff) {
  const std::string before = "one\ntwo\nthree\n";
  // The second line is the terminal sequence that clears the screen, so printed raw it would wipe
  // the report. Both texts have three lines, hence -1,3 +1,3 in the hunk header.
  const std::string after = "one\n\x1B[2J\nthree\n";
  const auto raised = raised_by([&] { RUNNER_ASSERT_EQ(before, after); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->message,
            "assertion `left == right` failed: before == after\n"
            "--- left\n+++ right\n@@ -1,3 +1,3 @@\n one\n-two\n+\\x1B[2J\n three");
  // Other comparisons of such texts show the two values, escaped.
  const auto ordered = raised_by([&] { RUNNER_ASSERT_LT(before, after); });
  ASSERT_TRUE(ordered);
  // Here line feeds are escaped too, which keeps each value on one line.
  EXPECT_EQ(ordered->message,
            "assertion `left < right` failed: before < after\n"
            "  left: \"one\\ntwo\\nthree\\n\"\n right: \"one\\n\\x1B[2J\\nthree\\n\"");
}

TEST(RunnerExpect, OutsideACaseRaisesAsTheAssertDoes) {
  const auto raised = raised_by([] { RUNNER_EXPECT_EQ(2 + 2, 5, "no case to go on"); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->message, "assertion `left == right` failed: 2 + 2 == 5: no case to go on\n  left: 4\n right: 5");
  const auto condition = raised_by([] { RUNNER_EXPECT(1 > 2); });
  ASSERT_TRUE(condition);
  EXPECT_EQ(condition->message, "assertion failed: 1 > 2\n  values: 1 > 2");
  // The first check to raise would end the lambda and make the result non-empty, so one call
  // covers them all.
  EXPECT_FALSE(raised_by([] {
    RUNNER_EXPECT(true);
    RUNNER_EXPECT_EQ(1, 1);
    RUNNER_EXPECT_NE(1, 2);
    RUNNER_EXPECT_LT(1, 2);
    RUNNER_EXPECT_LE(2, 2);
    RUNNER_EXPECT_GT(3, 2);
    RUNNER_EXPECT_GE(3, 3);
  }));
}

}  // namespace
}  // namespace runner
