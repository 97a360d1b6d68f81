#include "runner/check/assertions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace runner {
namespace {

struct Raised {
  std::string message;
  SourceLocation where;
};

template <class Body>
std::optional<Raised> raised_by(Body body) {
  try {
    body();
  } catch (const Failure& failure) {
    return Raised{failure.payload().message(), failure.where()};
  }
  return std::nullopt;
}

struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};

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
  const auto raised = raised_by([&] { RUNNER_ASSERT(count > 5); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->message, "assertion failed: count > 5");
  const auto with_message = raised_by([&] { RUNNER_ASSERT(count == 0, "the queue drains"); });
  ASSERT_TRUE(with_message);
  EXPECT_EQ(with_message->message, "assertion failed: count == 0: the queue drains");
}

TEST(RunnerAssert, FailsAtTheLineOfTheCheck) {
  const int line = __LINE__ + 1;
  const auto raised = raised_by([] { RUNNER_ASSERT_EQ(2 + 2, 5); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->where.line, static_cast<std::uint32_t>(line));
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
  for (const auto& c : cases) {
    ASSERT_TRUE(c.raised) << c.text;
    EXPECT_EQ(c.raised->message, c.text);
  }
  EXPECT_FALSE(raised_by([&] {
    RUNNER_ASSERT_EQ(four, 4);
    RUNNER_ASSERT_NE(four, five);
    RUNNER_ASSERT_LT(four, five);
    RUNNER_ASSERT_LE(four, four);
    RUNNER_ASSERT_GT(five, four);
    RUNNER_ASSERT_GE(five, five);
  }));
}

TEST(RunnerAssertComparisons, ValuesUseTheirOutputOperatorElseTheirBytes) {
  const auto streamed = raised_by([] { RUNNER_ASSERT_LT(Named{"b"}, Named{"a"}); });
  ASSERT_TRUE(streamed);
  EXPECT_EQ(
      streamed->message,
      "assertion `left < right` failed: Named{\"b\"} < Named{\"a\"}\n  left: Named(b)\n right: Named(a)");

  const auto text = raised_by([] { RUNNER_ASSERT_EQ(std::string("got"), "want"); });
  ASSERT_TRUE(text);
  EXPECT_EQ(text->message,
            "assertion `left == right` failed: std::string(\"got\") == \"want\"\n  left: got\n right: want");

  const auto flags = raised_by([] { RUNNER_ASSERT_EQ(true, false); });
  ASSERT_TRUE(flags);
  EXPECT_EQ(flags->message, "assertion `left == right` failed: true == false\n  left: true\n right: false");

  const char* no_name = nullptr;
  const char* some_name = "x";
  const auto null_pointer = raised_by([&] { RUNNER_ASSERT_EQ(no_name, some_name); });
  ASSERT_TRUE(null_pointer);
  EXPECT_EQ(null_pointer->message,
            "assertion `left == right` failed: no_name == some_name\n  left: nullptr\n right: x");

  // The object representation, little-endian on the machines this builds for.
  static_assert(sizeof(Point) == 8);
  const auto bytes = raised_by([] { RUNNER_ASSERT_EQ((Point{1, 2}), (Point{1, 258})); });
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->message,
            "assertion `left == right` failed: (Point{1, 2}) == (Point{1, 258})\n"
            "  left: [1, 0, 0, 0, 2, 0, 0, 0]\n right: [1, 0, 0, 0, 2, 1, 0, 0]");
}

#define ASSERTIONS_TEST_LIMIT 3

TEST(RunnerAssertComparisons, OperandsKeepTheirSpelling) {
  const auto raised = raised_by([] { RUNNER_ASSERT_LT(ASSERTIONS_TEST_LIMIT, 2); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->message,
            "assertion `left < right` failed: ASSERTIONS_TEST_LIMIT < 2\n  left: 3\n right: 2");
}

TEST(RunnerAssertComparisons, EvaluateEachOperandOnce) {
  int calls = 0;
  const auto next = [&] { return ++calls; };
  const auto raised = raised_by([&] { RUNNER_ASSERT_EQ(next(), next()); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(raised->message, "assertion `left == right` failed: next() == next()\n  left: 1\n right: 2");
}

}  // namespace
}  // namespace runner
