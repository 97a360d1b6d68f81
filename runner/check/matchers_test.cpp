/*
 * Exercises the matchers in two ways: directly, through matches() and describe(), and through the
 * asserting macros, where the complete failure text is compared. Most direct cases sit in tables
 * of MatchRow, evaluated while the table is built and compared in a loop afterwards. The
 * descriptions are part of the failure text, so a change in how values are quoted or numbers are
 * printed shows up in both kinds of test.
 */
#include "runner/check/matchers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runner/check/raised_by.h"

// The Windows build of these tests includes <windows.h>, whose `near` is an empty macro.
#undef near

namespace runner {
namespace {

using testing::message_raised_by;

TEST(RunnerAssertThat, FailsWithTheValueAndTheMatchersDescription) {
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THAT(std::string("SENT:x"), runner::contains("NO_PERCH")); }),
            "assertion `value matches` failed: std::string(\"SENT:x\")\n"
            "   value: \"SENT:x\"\n matcher: contains \"NO_PERCH\"");
  // For a range the needle is compared with the elements, so 3 is printed as a number and not as
  // quoted text.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THAT(std::vector<int>{1, 2}, runner::contains(3), "three is in"); }),
            "assertion `value matches` failed: std::vector<int>{1, 2}: three is in\n"
            "   value: { 1, 2 }\n matcher: contains 3");
  EXPECT_FALSE(message_raised_by([] { RUNNER_ASSERT_THAT(std::string("SENT:x"), runner::contains("SENT:")); }));
  EXPECT_EQ(message_raised_by([] { RUNNER_EXPECT_THAT("abc", runner::starts_with("b")); }),
            "assertion `value matches` failed: \"abc\"\n   value: \"abc\"\n matcher: starts with \"b\"");
}

// One table entry: `matched` is what the matcher answered, `expected` what it should answer, and
// `what` names the row when the two differ.
struct MatchRow {
  const char* what;
  bool matched;
  bool expected;
};

// The same contains() searches inside a text but compares whole elements in a range of strings. A
// null char pointer is no text at all, so it is rejected before a search starts.
TEST(Matchers, TextMatchers) {
  const std::string text = "SENT:hello\n";
  const std::vector<MatchRow> rows = {
      {"contains", runner::contains("hello").matches(text), true},
      {"contains not", runner::contains("bye").matches(text), false},
      {"contains in a view", runner::contains(std::string("T:h")).matches(std::string_view(text)), true},
      {"contains an element", runner::contains(std::string("b")).matches(std::vector<std::string>{"a", "b"}), true},
      {"contains no such element", runner::contains("c").matches(std::vector<std::string>{"a", "b"}), false},
      {"starts with", runner::starts_with("SENT:").matches(text), true},
      {"starts with not", runner::starts_with("hello").matches(text), false},
      {"ends with", runner::ends_with("o\n").matches(text), true},
      {"ends with not", runner::ends_with("SENT").matches(text), false},
      {"a null text", runner::contains("").matches(static_cast<const char*>(nullptr)), false},
  };
  for (const MatchRow& row : rows) EXPECT_EQ(row.matched, row.expected) << row.what;
  // Needles are escaped in descriptions, so quotes and control characters stay readable in a
  // failure.
  EXPECT_EQ(runner::contains("a\"b").describe(), "contains \"a\\\"b\"");
  EXPECT_EQ(runner::starts_with("\x1B").describe(), "starts with \"\\x1B\"");
  EXPECT_EQ(runner::ends_with("z").describe(), "ends with \"z\"");
}

// A match has to cover the whole text: the trailing "!" alone makes "SENT:abc!" fail. The pattern
// "(" does not compile, so it does not match even the identical text.
TEST(Matchers, RegexMatchesTheWholeText) {
  const std::vector<MatchRow> rows = {
      {"whole", runner::matches_regex("SENT:[a-z]+").matches(std::string("SENT:abc")), true},
      {"only a part", runner::matches_regex("SENT:[a-z]+").matches(std::string("SENT:abc!")), false},
      {"a view", runner::matches_regex("a.c").matches(std::string_view("abc")), true},
      {"no text", runner::matches_regex(".*").matches(static_cast<const char*>(nullptr)), false},
      {"not a pattern", runner::matches_regex("(").matches(std::string("(")), false},
  };
  for (const MatchRow& row : rows) EXPECT_EQ(row.matched, row.expected) << row.what;
  // A long text where a backtracking engine would take exponential time or its stack.
  const std::string long_text = std::string(1 << 20, 'a') + "b";
  // The run of 1,048,576 letters can be split into "a" and "aa" in exponentially many ways, and
  // the mismatch shows only at the last character. The next check, which succeeds on the same
  // text, shows that length alone is not what makes this one fail.
  EXPECT_FALSE(runner::matches_regex("(a|aa)*c").matches(long_text));
  EXPECT_TRUE(runner::matches_regex("(a|aa)*b").matches(long_text));
  // The pattern holds one backslash; the description shows two because it is escaped like other
  // text.
  EXPECT_EQ(runner::matches_regex("[0-9]+\\.").describe(), "matches regex \"[0-9]+\\\\.\"");
  // Only the beginning is compared, since the rest is the error text of the regex compiler.
  const std::string invalid = runner::matches_regex("(").describe();
  EXPECT_TRUE(invalid.starts_with("matches regex \"(\" (which is no regular expression: ")) << invalid;
  // The pattern asks for two digits and the text has one.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THAT("code 7", runner::matches_regex("code [0-9]{2}")); }),
            "assertion `value matches` failed: \"code 7\"\n   value: \"code 7\"\n"
            " matcher: matches regex \"code [0-9]{2}\"");
}

// The float `steps` representable floats above `from`.
float floats_above(float from, int steps) {
  // The step goes towards 1.0f, so it moves upwards only while `from` is below 1; at 1 it would
  // stay put.
  for (int i = 0; i < steps; ++i) from = std::nextafter(from, 1.0f);
  return from;
}

// In double, 0.1 + 0.2 is 0.30000000000000004, one representable value above 0.3 and about
// 5.55e-17 away. It is therefore within 1 ULP but not 0, and near with a margin of 1e-9 but not of
// 1e-17.
TEST(Matchers, FloatingPointTolerances) {
  const double sum = 0.1 + 0.2;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Bounds are inclusive: 1.5 is exactly 0.5 from 1.0 and matches. For within_rel the larger
  // magnitude sets the limit: 102 allows 1.02 but is 2 away. Infinity matches through the equality
  // test, as infinity minus infinity is NaN. The smallest negative double is one step from zero
  // because both zeros count as one number. The float 1.0f + 1e-6f lies about eight steps above 1,
  // far beyond the single one allowed.
  const std::vector<MatchRow> rows = {
      {"near", runner::near(0.3, 1e-9).matches(sum), true},
      {"near at the margin", runner::near(1.0, 0.5).matches(1.5), true},
      {"not near", runner::near(0.3, 1e-17).matches(sum), false},
      {"near an integer", runner::near(10, 1).matches(11), true},
      {"near NaN", runner::near(0.3, 1.0).matches(nan), false},
      {"near infinity", runner::near(infinity, 1.0).matches(infinity), true},
      {"within rel", runner::within_rel(100.0, 0.01).matches(100.9), true},
      {"within rel of the larger", runner::within_rel(100.0, 0.01).matches(101.0), true},
      {"not within rel", runner::within_rel(100.0, 0.01).matches(102.0), false},
      {"within 1 ulp", runner::within_ulps(0.3, 1).matches(sum), true},
      {"not within 0 ulps", runner::within_ulps(0.3, 0).matches(sum), false},
      {"ulps across zero", runner::within_ulps(0.0, 2).matches(-std::numeric_limits<double>::denorm_min()), true},
      {"ulps NaN", runner::within_ulps(nan, 1000).matches(nan), false},
      {"float ulps", runner::within_ulps(1.0f, 1).matches(std::nextafter(1.0f, 2.0f)), true},
      {"float ulps far", runner::within_ulps(1.0f, 1).matches(1.0f + 1e-6f), false},
      // A float is compared as a float: 0.15f is no double 0.15, but it is the float 0.15.
      {"float against a double expected", runner::within_ulps(0.15, 4).matches(0.15f), true},
      {"float against a float expected", runner::within_ulps(0.15f, 4).matches(0.15f), true},
      {"float four float ulps away", runner::within_ulps(0.15, 4).matches(floats_above(0.15f, 4)), true},
      {"float five float ulps away", runner::within_ulps(0.15, 4).matches(floats_above(0.15f, 5)), false},
  };
  for (const MatchRow& row : rows) EXPECT_EQ(row.matched, row.expected) << row.what;
  EXPECT_EQ(runner::near(0.3, 1e-9).describe(), "is near 0.3 (absolute tolerance 1e-09)");
  EXPECT_EQ(runner::within_rel(0.3, 0.01).describe(), "is near 0.3 (relative tolerance 0.01)");
  EXPECT_EQ(runner::within_ulps(0.3, 4).describe(), "is within 4 ULPs of 0.3");
  // A distance of exactly one takes the singular "ULP".
  EXPECT_EQ(runner::within_ulps(0.3, 1).describe(), "is within 1 ULP of 0.3");
  // The diff line comes from the matcher's explain() and is the value minus the expected number,
  // so it would be negative for a value below.
  EXPECT_EQ(message_raised_by([&] { RUNNER_ASSERT_THAT(sum, runner::near(0.3, 1e-17)); }),
            "assertion `value matches` failed: sum\n   value: 0.30000000000000004\n"
            " matcher: is near 0.3 (absolute tolerance 1e-17)\n    diff: 5.551115123125783e-17");
  // The limit is 0.01 of 110, the larger of the two, so 1.1 is allowed and the difference is 10.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THAT(110.0, runner::within_rel(100.0, 0.01)); }),
            "assertion `value matches` failed: 110.0\n   value: 110\n"
            " matcher: is near 100 (relative tolerance 0.01)\n    diff: 10");
}

TEST(Matchers, Combinations) {
  const std::string text = "SENT:x";
  const auto both = runner::all_of(runner::starts_with("SENT:"), runner::ends_with("x"));
  // Neither alternative fits "SENT:x", so this one serves as the failing any_of and, below, as the
  // inner matcher of a nested description.
  const auto either = runner::any_of(runner::contains("NO"), runner::ends_with("y"));
  const std::vector<MatchRow> rows = {
      {"all of", both.matches(text), true},
      {"all of, one fails", runner::all_of(runner::starts_with("SENT:"), runner::ends_with("y")).matches(text), false},
      {"any of, none", either.matches(text), false},
      {"any of, one", runner::any_of(runner::contains("NO"), runner::ends_with("x")).matches(text), true},
      {"not", runner::not_(runner::contains("NO")).matches(text), true},
      {"not, matched", runner::not_(runner::contains("SENT")).matches(text), false},
  };
  for (const MatchRow& row : rows) EXPECT_EQ(row.matched, row.expected) << row.what;
  // Descriptions nest: each combinator wraps the finished descriptions of its own matchers in
  // parentheses.
  EXPECT_EQ(runner::not_(either).describe(), "not (any of (contains \"NO\", ends with \"y\"))");
  EXPECT_EQ(both.describe(), "all of (starts with \"SENT:\", ends with \"x\")");
}

// A matcher of the suite's own.
struct IsEven {
  // Taking a plain int instead of being a template is enough, because the macro only needs the
  // call to be valid for the value's type. Without an explain() method, a failure ends at the
  // matcher line.
  bool matches(int value) const { return value % 2 == 0; }
  std::string describe() const { return "is even"; }
};

TEST(Matchers, ASuitesOwnMatcher) {
  EXPECT_FALSE(message_raised_by([] { RUNNER_ASSERT_THAT(4, IsEven{}); }));
  // No number is both even and not even, so this must fail. For 3 the first matcher already says
  // no, yet the description still lists both.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THAT(3, runner::all_of(IsEven{}, runner::not_(IsEven{}))); }),
            "assertion `value matches` failed: 3\n   value: 3\n matcher: all of (is even, not (is even))");
}

}  // namespace
}  // namespace runner
