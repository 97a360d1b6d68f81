#pragma once

// Checks for case bodies. Each raises the runner's failure at the line of the check when it does
// not hold; an optional last argument adds a message (anything a std::string_view takes).
//
//   RUNNER_ASSERT(condition)            "assertion failed: <condition as written>[: message]"
//   RUNNER_ASSERT_EQ(left, right)       "assertion `left == right` failed: <left> == <right>[: message]"
//   RUNNER_ASSERT_NE / _LT / _LE / _GT / _GE   the same with !=, <, <=, >, >=
//
// A comparison's failure goes on with the two values, "  left: " and " right: " lines, each
// written through its operator<< where it has one and as its bytes otherwise. Each operand is
// evaluated once. A condition or operand holding a comma outside parentheses needs parentheses
// of its own.

#include <optional>
#include <string>
#include <string_view>

#include "runner/check/comparison_text.h"
#include "runner/check/value_text.h"
#include "runner/run/failure.h"
#include "runner/run/source_location.h"

namespace runner::detail {

inline std::optional<std::string_view> check_message() { return std::nullopt; }
inline std::optional<std::string_view> check_message(std::string_view message) { return message; }

/// "<expression>" or "<expression>: <message>".
std::string described_check(std::string_view expression, std::optional<std::string_view> message);

[[noreturn]] void assertion_failed(std::string_view condition, std::optional<std::string_view> message,
                                   SourceLocation where);

[[noreturn]] void comparison_failed(std::string_view op, std::string_view expression,
                                    std::optional<std::string_view> message, std::string_view left,
                                    std::string_view right, SourceLocation where);

}  // namespace runner::detail

#define RUNNER_ASSERT(condition, ...)                                                              \
  do {                                                                                             \
    if (!static_cast<bool>(condition))                                                             \
      ::runner::detail::assertion_failed(#condition, ::runner::detail::check_message(__VA_ARGS__), \
                                         ::runner::SourceLocation::current());                     \
  } while (false)

// The expression text is made in each RUNNER_ASSERT_* itself, so that operands keep their spelling
// (a macro operand is not yet expanded there).
#define RUNNER_DETAIL_COMPARE(op, expression, left, right, ...)                                          \
  do {                                                                                                   \
    const auto& runner_check_left = (left);                                                              \
    const auto& runner_check_right = (right);                                                            \
    if (!(runner_check_left op runner_check_right))                                                      \
      ::runner::detail::comparison_failed(#op, expression, ::runner::detail::check_message(__VA_ARGS__), \
                                          ::runner::value_text(runner_check_left),                       \
                                          ::runner::value_text(runner_check_right),                      \
                                          ::runner::SourceLocation::current());                          \
  } while (false)

#define RUNNER_ASSERT_EQ(left, right, ...) \
  RUNNER_DETAIL_COMPARE(==, #left " == " #right, left, right, __VA_ARGS__)
#define RUNNER_ASSERT_NE(left, right, ...) \
  RUNNER_DETAIL_COMPARE(!=, #left " != " #right, left, right, __VA_ARGS__)
#define RUNNER_ASSERT_LT(left, right, ...) \
  RUNNER_DETAIL_COMPARE(<, #left " < " #right, left, right, __VA_ARGS__)
#define RUNNER_ASSERT_LE(left, right, ...) \
  RUNNER_DETAIL_COMPARE(<=, #left " <= " #right, left, right, __VA_ARGS__)
#define RUNNER_ASSERT_GT(left, right, ...) \
  RUNNER_DETAIL_COMPARE(>, #left " > " #right, left, right, __VA_ARGS__)
#define RUNNER_ASSERT_GE(left, right, ...) \
  RUNNER_DETAIL_COMPARE(>=, #left " >= " #right, left, right, __VA_ARGS__)
