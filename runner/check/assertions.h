#pragma once

// Checks for case bodies. A RUNNER_ASSERT* check that does not hold raises the runner's failure
// at its line, which ends the case; the RUNNER_EXPECT* form records the same failure
// (runner::record_failure) and lets the case go on, to fail when it ends. An optional last
// argument adds a message (anything a std::string_view takes).
//
//   RUNNER_ASSERT(condition)            "assertion failed: <condition as written>[: message]"
//   RUNNER_ASSERT_EQ(left, right)       "assertion `left == right` failed: <left> == <right>[: message]"
//   RUNNER_ASSERT_NE / _LT / _LE / _GT / _GE   the same with !=, <, <=, >, >=
//   RUNNER_EXPECT, RUNNER_EXPECT_EQ / _NE / _LT / _LE / _GT / _GE   the same, the case going on
//   RUNNER_ASSERT_PRED(pred, args...)   "assertion failed: pred(args...)", then "  <arg> = <value>"
//                                       for each argument (no message argument)
//
// A condition that is a comparison (`a == b`, `n < limit`) adds the values of its two sides
// ("  values: 4 == 5"); one of another form (`a && b`) keeps its meaning and shows its text.
// C strings (`const char*`, character arrays) beside another text compare as text in the
// _EQ family, a null one as no text (shown as nullptr), never by address.
//
// A comparison's failure goes on with the two values, "  left: " and " right: " lines, each
// written as runner::value_text writes it; a failed `==` of floating-point values adds the
// difference ("  diff: "), and one of two texts that hold line feeds shows a line diff from
// left to right instead of the two values. The values are written only when the check fails.
// Each operand is evaluated once, left to right, and the message with them; an operand may
// hold commas (`std::vector<int>{1, 2}`), as the arguments of a function call may.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runner/check/comparison_text.h"
#include "runner/check/decomposed.h"
#include "runner/check/operand_text.h"
#include "runner/check/value_text.h"
#include "runner/run/failure.h"
#include "runner/run/source_location.h"

namespace runner::detail {

inline std::optional<std::string_view> check_message() { return std::nullopt; }
inline std::optional<std::string_view> check_message(std::string_view message) { return message; }

/// What a failed check does: runner::fail, or runner::record_failure.
using FailureAction = void (*)(std::string, SourceLocation);

/// "<expression>" or "<expression>: <message>".
std::string described_check(std::string_view expression, std::optional<std::string_view> message);

/// The source text of the first of `count` arguments of a check (see operand_texts), or all of
/// them when they cannot be told apart.
std::string_view first_operand_text(std::string_view arguments, std::size_t count);

/// "<left> <op> <right>" from the source text of a comparison's arguments.
std::string comparison_expression(std::string_view op, std::string_view arguments, bool has_message);

/// "assertion failed: <condition>[: message]".
std::string assertion_failure_text(std::string_view condition, std::optional<std::string_view> message);

/// The arguments of a check, taken as the arguments of a function call are, so that an operand
/// may hold commas; braced, they are evaluated left to right. They live as long as the check.
template <class Left, class Right>
struct Operands {
  Operands(const Left& left_value, const Right& right_value) : left(left_value), right(right_value) {}
  Operands(const Left& left_value, const Right& right_value, std::string_view message_text)
      : left(left_value), right(right_value), message(message_text) {}
  const Left& left;
  const Right& right;
  std::optional<std::string_view> message;
};

template <class Value>
struct Condition {
  explicit Condition(const Value& condition) : value(condition) {}
  Condition(const Value& condition, std::string_view message_text) : value(condition), message(message_text) {}
  const Value& value;
  std::optional<std::string_view> message;
};

/// Two operands compared as texts rather than as they are: C strings (character pointers and
/// arrays) beside another text, so that `char*` operands compare their characters, not their
/// addresses. A null pointer is no text: it equals only another null one.
template <class Left, class Right>
inline constexpr bool compared_as_text_v = is_text_v<Left> && is_text_v<Right> &&
                                           (CharPointer<Left> || CharPointer<Right> || CharArray<Left> ||
                                            CharArray<Right>);

/// An operand as a comparison with an operand of type Other uses it.
template <class Other, class T>
decltype(auto) compared_form(const T& value) {
  if constexpr (compared_as_text_v<T, Other>) return as_text(value);
  else return (value);
}

template <class Left, class Right>
std::string comparison_failure_of(std::string_view op, std::string_view arguments,
                                                    const Operands<Left, Right>& operands) {
  const std::string described =
      described_check(comparison_expression(op, arguments, operands.message.has_value()), operands.message);
  const bool equality = op == "==";
  if constexpr (is_text_v<Left> && is_text_v<Right>) {
    const auto left_text = as_text(operands.left);
    const auto right_text = as_text(operands.right);
    if (equality && left_text && right_text &&
        (left_text->find('\n') != std::string_view::npos || right_text->find('\n') != std::string_view::npos))
      return text_comparison_failure_text(described, *left_text, *right_text);
  }
  std::string text = comparison_failure_text(op, described, value_text(operands.left), value_text(operands.right));
  if constexpr (std::is_arithmetic_v<Left> && std::is_arithmetic_v<Right> &&
                (std::is_floating_point_v<Left> || std::is_floating_point_v<Right>)) {
    using Common = std::common_type_t<Left, Right>;
    if (equality)
      text += difference_line(value_text(static_cast<Common>(operands.left) - static_cast<Common>(operands.right)));
  }
  return text;
}

// A passing check is the comparison and a branch, inlined; all the rest is out of the way.
// The operands are handed on one by one, so that the passing path never lays them out in memory.
template <class Left, class Right>
[[gnu::cold, gnu::noinline]] void comparison_failed(FailureAction on_failure, std::string_view op,
                                                    std::string_view arguments, SourceLocation where,
                                                    const Left& left, const Right& right,
                                                    const std::optional<std::string_view>& message) {
  const Operands<Left, Right> operands =
      message ? Operands<Left, Right>(left, right, *message) : Operands<Left, Right>(left, right);
  on_failure(comparison_failure_of(op, arguments, operands), where);
}

template <class Holds, class Left, class Right>
[[gnu::always_inline]] inline void check_comparison(FailureAction on_failure, Holds holds, std::string_view op,
                                                    std::string_view arguments, SourceLocation where,
                                                    const Operands<Left, Right>& operands) {
  if (!holds(operands.left, operands.right)) [[unlikely]]
    comparison_failed(on_failure, op, arguments, where, operands.left, operands.right, operands.message);
}

/// `values`, when not empty, are those of a comparison the condition was taken apart into.
[[gnu::cold, gnu::noinline]] void condition_failed(FailureAction on_failure, std::string_view arguments,
                                                   SourceLocation where, std::optional<std::string_view> message,
                                                   std::string_view values);

template <class Value>
[[gnu::cold, gnu::noinline]] void decomposed_condition_failed(FailureAction on_failure, std::string_view arguments,
                                                              SourceLocation where, const Condition<Value>& condition) {
  condition_failed(on_failure, arguments, where, condition.message, condition_values(condition.value));
}

template <class Value>
[[gnu::always_inline]] inline void check_condition(FailureAction on_failure, std::string_view arguments,
                                                   SourceLocation where, const Condition<Value>& condition) {
  if (!static_cast<bool>(condition.value)) [[unlikely]]
    decomposed_condition_failed(on_failure, arguments, where, condition);
}

/// The predicate check: "assertion failed: <pred>(<arguments>)", then each argument's source
/// text and value on a line of its own ("  n = 4").
std::string predicate_failure_text(std::string_view arguments, const std::vector<std::string>& values);

template <class... Arguments>
[[gnu::cold, gnu::noinline]] void predicate_failed(FailureAction on_failure, std::string_view arguments,
                                                   SourceLocation where, const Arguments&... values) {
  on_failure(predicate_failure_text(arguments, {value_text(values)...}), where);
}

template <class Predicate, class... Arguments>
[[gnu::always_inline]] inline void check_predicate(FailureAction on_failure, std::string_view arguments,
                                                   SourceLocation where, const Predicate& predicate,
                                                   const Arguments&... values) {
  if (!static_cast<bool>(predicate(values...))) [[unlikely]]
    predicate_failed(on_failure, arguments, where, values...);
}

}  // namespace runner::detail

// What a failed check does: end the case, or record the failure and go on. A fatal check in a
// destructor records and goes on, since no failure may leave one (see fatal_check_action).
#define RUNNER_DETAIL_FATAL ::runner::fatal_check_action(__func__)
#define RUNNER_DETAIL_NON_FATAL ::runner::record_failure

// The source text of the arguments is made in each RUNNER_ASSERT_* and RUNNER_EXPECT_* itself,
// so that operands keep their spelling (a macro operand is not yet expanded there).
// The decomposer takes the first argument only: a message after it is the next argument of the
// Condition's constructor. `Decomposer{} <= a == b` is meant as it reads to the compiler.
#define RUNNER_DETAIL_CHECK(on_failure, arguments, ...)                                              \
  do {                                                                                               \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wparentheses\"")               \
        ::runner::detail::check_condition(                                                           \
            on_failure, arguments, ::runner::SourceLocation::current(),                              \
            ::runner::detail::Condition{::runner::detail::Decomposer{} <= __VA_ARGS__});             \
    _Pragma("GCC diagnostic pop")                                                                    \
  } while (false)

#define RUNNER_DETAIL_PRED(on_failure, arguments, ...) \
  ::runner::detail::check_predicate(on_failure, arguments, ::runner::SourceLocation::current(), __VA_ARGS__)

#define RUNNER_DETAIL_COMPARE(on_failure, op, arguments, ...)                                                  \
  ::runner::detail::check_comparison(                                                                          \
      on_failure,                                                                                              \
      [](const auto& runner_check_left, const auto& runner_check_right) {                                      \
        using runner_check_left_type = std::remove_cvref_t<decltype(runner_check_left)>;                      \
        using runner_check_right_type = std::remove_cvref_t<decltype(runner_check_right)>;                    \
        return static_cast<bool>(::runner::detail::compared_form<runner_check_right_type>(runner_check_left)  \
                                     op ::runner::detail::compared_form<runner_check_left_type>(runner_check_right)); \
      },                                                                                                       \
      #op, arguments, ::runner::SourceLocation::current(), ::runner::detail::Operands{__VA_ARGS__})

#define RUNNER_ASSERT(...) RUNNER_DETAIL_CHECK(RUNNER_DETAIL_FATAL, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_ASSERT_EQ(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_FATAL, ==, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_ASSERT_NE(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_FATAL, !=, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_ASSERT_LT(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_FATAL, <, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_ASSERT_LE(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_FATAL, <=, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_ASSERT_GT(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_FATAL, >, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_ASSERT_GE(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_FATAL, >=, #__VA_ARGS__, __VA_ARGS__)

#define RUNNER_ASSERT_PRED(...) RUNNER_DETAIL_PRED(RUNNER_DETAIL_FATAL, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_EXPECT_PRED(...) RUNNER_DETAIL_PRED(RUNNER_DETAIL_NON_FATAL, #__VA_ARGS__, __VA_ARGS__)

#define RUNNER_EXPECT(...) RUNNER_DETAIL_CHECK(RUNNER_DETAIL_NON_FATAL, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_EXPECT_EQ(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_NON_FATAL, ==, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_EXPECT_NE(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_NON_FATAL, !=, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_EXPECT_LT(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_NON_FATAL, <, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_EXPECT_LE(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_NON_FATAL, <=, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_EXPECT_GT(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_NON_FATAL, >, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_EXPECT_GE(...) RUNNER_DETAIL_COMPARE(RUNNER_DETAIL_NON_FATAL, >=, #__VA_ARGS__, __VA_ARGS__)
