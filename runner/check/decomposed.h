#pragma once

// A boolean check's condition taken apart where its form allows, so that a failure shows the
// values on both sides of a comparison: RUNNER_ASSERT(a == b) reads `Decomposer{} <= a == b`,
// which (<= binding tighter than ==) captures a, then b with the operator. A condition of
// another form (a && b, a || b, c ? x : y) keeps the meaning the language gives it, short
// circuits included: the captured value converts to bool for the built-in operators, and the
// failure shows the condition's text alone.

#include <string>
#include <string_view>

#include "runner/check/value_text.h"

namespace runner::detail {

/// A comparison with both sides kept for the failure text.
template <class Left, class Right>
struct DecomposedComparison {
  const Left& left;
  const Right& right;
  std::string_view op;
  bool holds;
  explicit operator bool() const { return holds; }
};

// Operands of different signedness or kind compare as they would written out; the warning
// that a template would add for them (and not the same expression in the suite's own code)
// is not the suite's concern.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wsign-conversion"
#endif

/// The first operand of a condition, before any comparison with it.
template <class Value>
struct DecomposedValue {
  const Value& value;
  explicit operator bool() const { return static_cast<bool>(value); }

  template <class Right>
  friend DecomposedComparison<Value, Right> operator==(const DecomposedValue& l, const Right& r) {
    return {l.value, r, "==", static_cast<bool>(l.value == r)};
  }
  template <class Right>
  friend DecomposedComparison<Value, Right> operator!=(const DecomposedValue& l, const Right& r) {
    return {l.value, r, "!=", static_cast<bool>(l.value != r)};
  }
  template <class Right>
  friend DecomposedComparison<Value, Right> operator<(const DecomposedValue& l, const Right& r) {
    return {l.value, r, "<", static_cast<bool>(l.value < r)};
  }
  template <class Right>
  friend DecomposedComparison<Value, Right> operator<=(const DecomposedValue& l, const Right& r) {
    return {l.value, r, "<=", static_cast<bool>(l.value <= r)};
  }
  template <class Right>
  friend DecomposedComparison<Value, Right> operator>(const DecomposedValue& l, const Right& r) {
    return {l.value, r, ">", static_cast<bool>(l.value > r)};
  }
  template <class Right>
  friend DecomposedComparison<Value, Right> operator>=(const DecomposedValue& l, const Right& r) {
    return {l.value, r, ">=", static_cast<bool>(l.value >= r)};
  }
  // Bitwise operators bind tighter than && and || but looser than ==: computed as written.
  template <class Right>
  friend auto operator&(const DecomposedValue& l, const Right& r) {
    return l.value & r;
  }
  template <class Right>
  friend auto operator|(const DecomposedValue& l, const Right& r) {
    return l.value | r;
  }
  template <class Right>
  friend auto operator^(const DecomposedValue& l, const Right& r) {
    return l.value ^ r;
  }
};

#pragma GCC diagnostic pop

struct Decomposer {
  template <class Value>
  friend DecomposedValue<Value> operator<=(Decomposer, const Value& value) {
    return {value};
  }
};

/// "<left> <op> <right>" with the values of a decomposed comparison; empty for a condition that
/// could not be taken apart.
template <class Condition>
std::string condition_values(const Condition& condition) {
  if constexpr (requires { condition.op; condition.left; condition.right; }) {
    std::string text = value_text(condition.left);
    text += ' ';
    text += condition.op;
    text += ' ';
    text += value_text(condition.right);
    return text;
  } else {
    return {};
  }
}

}  // namespace runner::detail
