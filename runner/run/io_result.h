#pragma once

#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace runner {

/// An I/O error of the runner's own output (report, log file, listing). Errors at the runner's
/// edges travel as values; only failures inside cases unwind.
struct IoError {
  std::error_code code;
  std::string message;  ///< the text shown; the system's message when empty

  static IoError from_errno(int error_number);
  static IoError invalid_data(std::string text);

  /// Diagnostic form: the kind, then the OS code where there is one, then the message,
  /// e.g. "No such file or directory (os error 2)".
  std::string describe() const;
};

/// Success or an I/O error.
class [[nodiscard]] IoStatus {
 public:
  IoStatus() = default;
  IoStatus(IoError error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit by design

  explicit operator bool() const { return !failed_; }
  bool ok() const { return !failed_; }
  const IoError& error() const { return error_; }

 private:
  IoError error_;
  bool failed_ = false;
};

/// A value or an I/O error.
template <class T>
class [[nodiscard]] IoResult {
 public:
  IoResult(T value) : state_(std::move(value)) {}         // NOLINT: implicit by design
  IoResult(IoError error) : state_(std::move(error)) {}   // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  const IoError& error() const { return std::get<1>(state_); }
  IoStatus status() const { return ok() ? IoStatus{} : IoStatus{error()}; }

 private:
  std::variant<T, IoError> state_;
};

/// Returns the error of an expression that yields an IoStatus or IoResult from the enclosing
/// function, which must itself return an IoStatus or IoResult.
#define RUNNER_TRY(expression)                         \
  do {                                                 \
    if (auto runner_try_status_ = (expression); !runner_try_status_.ok()) \
      return runner_try_status_.error();               \
  } while (false)

}  // namespace runner
