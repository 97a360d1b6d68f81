#pragma once

#include <string>
#include <utility>
#include <variant>

namespace runner {

/// The error of a terminal-description operation: a short text and nothing else, because the
/// reader's errors only tell failure from success and the expander's become I/O error texts.
struct ErrorText {
  std::string text;
};

/// A value or an error text.
template <class T>
class [[nodiscard]] TextResult {
 public:
  TextResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  TextResult(ErrorText error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).text; }

 private:
  std::variant<T, ErrorText> state_;
};

}  // namespace runner
