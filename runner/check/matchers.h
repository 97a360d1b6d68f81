#pragma once

// Checks of a value against a matcher, and the matchers. RUNNER_ASSERT_THAT ends the case when
// the value does not match, RUNNER_EXPECT_THAT records the failure and lets the case go on:
//
//   RUNNER_EXPECT_THAT(reply, runner::contains("SENT:"));
//       "assertion `value matches` failed: reply[: message]\n   value: <value>\n matcher: <description>"
//
// A matcher is any object with `bool matches(const T&) const` and `std::string describe() const`
// (a phrase after "value": `contains "SENT:"`); its description is made only on a failure.
//
//   contains(text)          a text holds the text; a range holds an element equal to the value
//   starts_with(text)       a text starts with the text
//   ends_with(text)         a text ends with the text
//   matches_regex(pattern)  the whole text matches the pattern (RE2 syntax, linear time: no
//                           backtracking, so no long text makes it hang or overflow the stack)
//   near(expected, margin)  a number differs from expected by at most margin
//   within_rel(expected, fraction)  by at most fraction of the larger magnitude of the two
//   within_ulps(expected, n)        by at most n representable values of expected's type
//   all_of(m...), any_of(m...), not_(m)

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runner/check/assertions.h"
#include "runner/check/value_text.h"
#include "runner/text/linear_regex.h"

namespace runner {

template <class M, class T>
concept MatcherFor = requires(const M& matcher, const T& value) {
  { matcher.matches(value) } -> std::convertible_to<bool>;
  { matcher.describe() } -> std::convertible_to<std::string>;
};

namespace detail {

/// "<verb> <value as value_text writes it>".
template <class T>
std::string described_with(std::string_view verb, const T& value) {
  std::string text(verb);
  text += ' ';
  append_value(text, value);
  return text;
}

/// "<name> (<first>, <second>, ...)".
std::string described_list(std::string_view name, std::initializer_list<std::string> descriptions);

enum class TextPosition { anywhere, start, end };

class TextMatcher {
 public:
  TextMatcher(std::string text, TextPosition position) : text_(std::move(text)), position_(position) {}
  template <class T>
  bool matches(const T& value) const {
    const std::optional<std::string_view> text = as_text(value);
    if (!text) return false;
    switch (position_) {
      case TextPosition::anywhere: return text->find(text_) != std::string_view::npos;
      case TextPosition::start: return text->starts_with(text_);
      case TextPosition::end: return text->ends_with(text_);
    }
    return false;
  }
  std::string describe() const;

 private:
  std::string text_;
  TextPosition position_;
};

class RegexMatcher {
 public:
  explicit RegexMatcher(std::string_view pattern);
  template <class T>
  bool matches(const T& value) const {
    const std::optional<std::string_view> text = as_text(value);
    return text && matches_text(*text);
  }
  /// `matches regex "<pattern>"`, and why the pattern is none when it is not.
  std::string describe() const;

 private:
  bool matches_text(std::string_view text) const;
  std::string pattern_;
  std::variant<text::LinearRegex, std::string> compiled_;  ///< or why the pattern is none
};

/// A text held as a string, which a needle made of a temporary must be.
template <class T>
using HeldText = std::conditional_t<is_text_v<T>, std::string, T>;

/// Text matchers match texts; contains matches ranges of elements too.
template <class Needle>
class Contains {
 public:
  explicit Contains(HeldText<Needle> needle) : needle_(std::move(needle)) {}
  template <class T>
  bool matches(const T& value) const {
    if constexpr (is_text_v<T> && is_text_v<Needle>) {
      return TextMatcher(needle_, TextPosition::anywhere).matches(value);
    } else {
      return std::ranges::any_of(value, [this](const auto& element) { return element == needle_; });
    }
  }
  std::string describe() const { return described_with("contains", needle_); }

 private:
  HeldText<Needle> needle_;
};

template <class Floating>
using Number = std::conditional_t<std::is_floating_point_v<Floating>, Floating, double>;

template <class F>
class NearMatcher {
 public:
  NearMatcher(F expected, F margin, bool relative) : expected_(expected), margin_(margin), relative_(relative) {}
  template <class T>
  bool matches(const T& value) const {
    const F actual = static_cast<F>(value);
    if (actual == expected_) return true;  // infinities too
    const F allowed = relative_ ? margin_ * std::max(std::abs(actual), std::abs(expected_)) : margin_;
    return std::abs(actual - expected_) <= allowed;  // false for NaN
  }
  /// The line a failure adds below the matcher: how far the value is from the expected one.
  template <class T>
  std::string explain(const T& value) const {
    std::string text = "    diff: ";
    append_value(text, static_cast<F>(value) - expected_);
    return text;
  }
  std::string describe() const {
    std::string text = described_with("is near", expected_);
    text += relative_ ? " (relative tolerance " : " (absolute tolerance ";
    append_value(text, margin_);
    text += ')';
    return text;
  }

 private:
  F expected_;
  F margin_;
  bool relative_;
};

/// Compares in the value's own floating-point type, so that a float is not widened and held
/// against a double that no float equals; the expected value is rounded to that type.
template <class F>
class UlpsMatcher {
 public:
  UlpsMatcher(F expected, std::uint64_t ulps) : expected_(expected), ulps_(ulps) {}
  template <class T>
  bool matches(const T& value) const {
    using Own = std::conditional_t<std::is_same_v<T, float>, float, F>;
    const Own actual = static_cast<Own>(value);
    const Own expected = static_cast<Own>(expected_);
    if (std::isnan(actual) || std::isnan(expected)) return false;
    const auto a = ordered(actual), b = ordered(expected);
    return (a > b ? a - b : b - a) <= ulps_;
  }
  std::string describe() const {
    std::string text = "is within ";
    append_value(text, ulps_);
    text += ulps_ == 1 ? " ULP of " : " ULPs of ";
    append_value(text, expected_);
    return text;
  }

 private:
  // The representation mapped so that neighbouring values are neighbouring numbers, -0 and +0
  // one number.
  template <class Own>
  static std::uint64_t ordered(Own value) {
    using Bits = std::conditional_t<sizeof(Own) == 4, std::uint32_t, std::uint64_t>;
    const Bits bits = std::bit_cast<Bits>(value);
    constexpr Bits sign = Bits{1} << (sizeof(Bits) * 8 - 1);
    const Bits mapped = (bits & sign) ? Bits(~bits + 1) : Bits(bits | sign);
    return mapped;
  }
  F expected_;
  std::uint64_t ulps_;
};

/// all_of (every matcher matches) or any_of (one does).
template <bool every, class... Matchers>
class Combined {
 public:
  explicit Combined(Matchers... matchers) : matchers_(std::move(matchers)...) {}
  template <class T>
  bool matches(const T& value) const {
    return std::apply(
        [&](const auto&... matcher) {
          if constexpr (every) return (matcher.matches(value) && ...);
          else return (matcher.matches(value) || ...);
        },
        matchers_);
  }
  std::string describe() const {
    return std::apply(
        [](const auto&... matcher) { return described_list(every ? "all of" : "any of", {matcher.describe()...}); },
        matchers_);
  }

 private:
  std::tuple<Matchers...> matchers_;
};

template <class Matcher>
class Not {
 public:
  explicit Not(Matcher matcher) : matcher_(std::move(matcher)) {}
  template <class T>
  bool matches(const T& value) const {
    return !matcher_.matches(value);
  }
  std::string describe() const { return described_list("not", {matcher_.describe()}); }

 private:
  Matcher matcher_;
};

/// The failure text of RUNNER_ASSERT_THAT and RUNNER_EXPECT_THAT; `explanation`, when not
/// empty, is a line of the matcher's own below the others.
std::string match_failure_text(std::string_view expression, std::optional<std::string_view> message,
                               std::string_view value, std::string_view description,
                               std::string_view explanation = {});

/// A matcher that says more about a value it does not match than its description does.
template <class M, class T>
concept Explains = requires(const M& matcher, const T& value) {
  { matcher.explain(value) } -> std::convertible_to<std::string>;
};

template <class Value, class Matcher>
void check_match(FailureAction on_failure, std::string_view arguments, SourceLocation where,
                 const Operands<Value, Matcher>& operands) {
  static_assert(MatcherFor<Matcher, Value>,
                "a matcher has `bool matches(const T&) const` and `std::string describe() const`");
  if (operands.right.matches(operands.left)) [[likely]]
    return;
  std::string explanation;
  if constexpr (Explains<Matcher, Value>) explanation = operands.right.explain(operands.left);
  on_failure(match_failure_text(first_operand_text(arguments, operands.message ? 3 : 2), operands.message,
                                value_text(operands.left), operands.right.describe(), explanation),
             where);
}

}  // namespace detail

/// A text that holds `needle`, or a range with an element equal to it.
template <class Needle>
detail::Contains<std::decay_t<Needle>> contains(const Needle& needle) {
  if constexpr (detail::is_text_v<std::decay_t<Needle>>)
    return detail::Contains<std::decay_t<Needle>>(std::string(*detail::as_text(needle)));
  else
    return detail::Contains<std::decay_t<Needle>>(needle);
}
inline detail::TextMatcher starts_with(std::string_view text) {
  return {std::string(text), detail::TextPosition::start};
}
inline detail::TextMatcher ends_with(std::string_view text) {
  return {std::string(text), detail::TextPosition::end};
}
/// A text that the pattern matches whole. A pattern that is no regular expression matches
/// nothing, and the failure says why.
inline detail::RegexMatcher matches_regex(std::string_view pattern) { return detail::RegexMatcher(pattern); }

// <windows.h> defines `near` as nothing (a keyword of 16-bit Windows); kept out of its reach here.
// A source that includes <windows.h> and calls runner::near says `#undef near` after it.
#pragma push_macro("near")
#undef near
/// A number at most `margin` away from `expected`.
template <class E, class M>
detail::NearMatcher<detail::Number<E>> near(E expected, M margin) {
  return {static_cast<detail::Number<E>>(expected), static_cast<detail::Number<E>>(margin), false};
}
#pragma pop_macro("near")
/// A number at most `fraction` of the larger magnitude of itself and `expected` away from it.
template <class E, class M>
detail::NearMatcher<detail::Number<E>> within_rel(E expected, M fraction) {
  return {static_cast<detail::Number<E>>(expected), static_cast<detail::Number<E>>(fraction), true};
}
/// A number at most `ulps` representable values of expected's type away from `expected`.
template <class E>
detail::UlpsMatcher<detail::Number<E>> within_ulps(E expected, std::uint64_t ulps) {
  static_assert(std::numeric_limits<detail::Number<E>>::is_iec559 && sizeof(detail::Number<E>) <= 8,
                "within_ulps takes a float or a double");
  return {static_cast<detail::Number<E>>(expected), ulps};
}

template <class... Matchers>
detail::Combined<true, Matchers...> all_of(Matchers... matchers) {
  return detail::Combined<true, Matchers...>(std::move(matchers)...);
}
template <class... Matchers>
detail::Combined<false, Matchers...> any_of(Matchers... matchers) {
  return detail::Combined<false, Matchers...>(std::move(matchers)...);
}
template <class Matcher>
detail::Not<Matcher> not_(Matcher matcher) {
  return detail::Not<Matcher>(std::move(matcher));
}

}  // namespace runner

#define RUNNER_DETAIL_THAT(on_failure, arguments, ...)                                   \
  ::runner::detail::check_match(on_failure, arguments, ::runner::SourceLocation::current(), \
                                ::runner::detail::Operands{__VA_ARGS__})

#define RUNNER_ASSERT_THAT(...) RUNNER_DETAIL_THAT(RUNNER_DETAIL_FATAL, #__VA_ARGS__, __VA_ARGS__)
#define RUNNER_EXPECT_THAT(...) RUNNER_DETAIL_THAT(RUNNER_DETAIL_NON_FATAL, #__VA_ARGS__, __VA_ARGS__)
