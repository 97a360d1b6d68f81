#pragma once

// Helpers for the golden suite's unit tests.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/temp_dir.h"
#include "runner/run/capture.h"
#include "runner/run/failure.h"

namespace golden::testing {

/// Sets (or, with nullopt, removes) an environment variable for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (previous_)
      ::setenv(name_, previous_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

/// What the calling thread prints through the standard streams while the object lives, as a
/// case's capture holds it (failure reports included).
class CapturedOutput {
 public:
  CapturedOutput() {
    runner::install_stream_capture();
    runner::set_current_capture(buffer_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  ~CapturedOutput() { runner::set_current_capture(nullptr); }

  std::string text() const { return buffer_->contents(); }

 private:
  std::shared_ptr<runner::CaptureBuffer> buffer_ = std::make_shared<runner::CaptureBuffer>();
};

/// The failure that `body` raises, or nullopt when it raises none.
template <class Body>
std::optional<runner::Failure> failure_of(Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const runner::Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

/// The message of the failure that `body` raises, or "<no failure>".
template <class Body>
std::string failure_message(Body&& body) {
  const auto failure = failure_of(std::forward<Body>(body));
  if (!failure) return "<no failure>";
  return std::string(failure->payload().display_text());
}

/// A fresh temporary directory for fixtures; throws when none can be made.
inline platform::TempDir fixture_dir() {
  auto created = platform::TempDir::create();
  if (auto* error = std::get_if<platform::SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<platform::TempDir>(std::move(created));
}

}  // namespace golden::testing
