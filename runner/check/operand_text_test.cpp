/*
 * Checks that operand_texts cuts a check's argument text at the commas between its arguments, with
 * the wanted count settling how angle brackets are read.
 */
#include "runner/check/operand_text.h"

#include <gtest/gtest.h>

namespace runner::detail {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(OperandTexts, SplitsAtTheCommasBetweenArguments) {
  EXPECT_EQ(operand_texts("2 + 2, five", 2), (Pieces{"2 + 2", "five"}));
  EXPECT_EQ(operand_texts("std::vector<int>{1, 2, 3}, std::vector<int>{1, 2, 4}", 2),
            (Pieces{"std::vector<int>{1, 2, 3}", "std::vector<int>{1, 2, 4}"}));
  EXPECT_EQ(operand_texts("f(a, b), m[1], \"x, y\"", 3), (Pieces{"f(a, b)", "m[1]", "\"x, y\""}));
  EXPECT_EQ(operand_texts("',', 1'000", 2), (Pieces{"','", "1'000"}));
  EXPECT_EQ(operand_texts("\"a\\\", b\", c", 2), (Pieces{"\"a\\\", b\"", "c"}));
  EXPECT_EQ(operand_texts("condition", 1), (Pieces{"condition"}));
}

TEST(OperandTexts, TemplateArgumentsWhenTheCountSaysSo) {
  EXPECT_EQ(operand_texts("std::pair<int, int>(1, 2), p", 2), (Pieces{"std::pair<int, int>(1, 2)", "p"}));
  EXPECT_EQ(operand_texts("std::is_same_v<A, B>", 1), (Pieces{"std::is_same_v<A, B>"}));
  // The first attempt, with angle brackets not nesting, already gives two pieces, so the brackets
  // are never taken as template arguments.
  EXPECT_EQ(operand_texts("a < b, c > d", 2), (Pieces{"a < b", "c > d"}));
  EXPECT_EQ(operand_texts("x << 1, y >= 2", 2), (Pieces{"x << 1", "y >= 2"}));
  // Both attempts give three pieces, so the result is empty rather than a wrong split.
  EXPECT_EQ(operand_texts("a, b, c", 2), Pieces{});
}

}  // namespace
}  // namespace runner::detail
