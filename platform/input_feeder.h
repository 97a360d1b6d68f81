#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <variant>

#include "platform/system_error.h"

namespace platform {

/// Writes a run's standard input on a thread of its own. The write owns the pipe's write end and
/// the bytes: a tool that stops reading, or exits, ends the writing (a broken pipe), and one whose
/// leftovers hold its input open cannot hold the run, which leaves the writer to finish alone.
class InputFeeder {
 public:
  /// Starts `write_and_close` on the feeder's thread; it closes the write end before it returns.
  /// `thread_error` names, in the platform's terms, why no thread could start.
  static std::variant<InputFeeder, SystemError> start(
      std::function<void()> write_and_close, SystemError (*thread_error)(const std::system_error&));

  InputFeeder(InputFeeder&&) noexcept = default;
  InputFeeder& operator=(InputFeeder&&) noexcept = default;
  /// Joins a writer that has finished; one still blocked on a pipe that leftovers hold is left
  /// to finish alone.
  ~InputFeeder();

 private:
  InputFeeder() = default;
  std::shared_ptr<std::atomic<bool>> done_;
  std::thread thread_;
};

}  // namespace platform
