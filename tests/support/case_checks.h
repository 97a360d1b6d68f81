#pragma once

// Helpers for unit tests of code that fails cases: captured output, the failure a body raises,
// fixture folders, the system's error numbers and files that cannot be removed.

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/temp_dir.h"
#ifdef _WIN32
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"
#endif
#include "runner/run/capture.h"
#include "runner/run/failure.h"
#include "tests/support/scoped_env.h"

namespace golden::testing {

using ScopedEnv = ::test_support::ScopedEnv;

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

/// The errors that the tests provoke, by the platform's own numbers: a test expects the words
/// the system gives (SystemError::display, describe), which differ between platforms.
namespace system_errors {
#ifdef _WIN32
inline platform::SystemError missing_file() { return {ERROR_FILE_NOT_FOUND}; }
/// A path whose folder does not exist.
inline platform::SystemError missing_folder() { return {ERROR_PATH_NOT_FOUND}; }
/// A file opened for reading that is a directory.
inline platform::SystemError is_a_directory() { return {ERROR_ACCESS_DENIED}; }
/// A path that goes through a file as if it were a folder (the platform layer's own check).
inline platform::SystemError not_a_directory() { return {ERROR_DIRECTORY}; }
/// A directory started as a program.
inline platform::SystemError directory_as_program() { return {ERROR_ACCESS_DENIED}; }
/// Removing a file that a PinnedFile holds.
inline platform::SystemError pinned_file_removal() { return {ERROR_SHARING_VIOLATION}; }
#else
inline platform::SystemError missing_file() { return {ENOENT}; }
inline platform::SystemError missing_folder() { return {ENOENT}; }
inline platform::SystemError is_a_directory() { return {EISDIR}; }
inline platform::SystemError not_a_directory() { return {ENOTDIR}; }
inline platform::SystemError directory_as_program() { return {EACCES}; }
inline platform::SystemError pinned_file_removal() { return {EPERM}; }
#endif
}  // namespace system_errors

/// Keeps a file from being removed while the object lives, so that removal failures can be
/// provoked: on Windows the file is held open without delete sharing; here it is made immutable
/// (`chattr +i`, which needs the right to and a file system that has the flag).
class PinnedFile {
 public:
  explicit PinnedFile(std::string path) : path_(std::move(path)) {
#ifdef _WIN32
    handle_ = platform::windows::Handle(::CreateFileW(platform::windows::to_wide(path_).c_str(), GENERIC_READ,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                      nullptr));
    pinned_ = static_cast<bool>(handle_);
#else
    pinned_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
#endif
  }
  PinnedFile(const PinnedFile&) = delete;
  PinnedFile& operator=(const PinnedFile&) = delete;
  ~PinnedFile() { unpin(); }

  bool pinned() const { return pinned_; }

  /// Whether the file is removable again.
  bool unpin() {
    if (!pinned_) return true;
    pinned_ = false;
#ifdef _WIN32
    return handle_.close();
#else
    return std::system(("chattr -i '" + path_ + "'").c_str()) == 0;
#endif
  }

 private:
  std::string path_;
  bool pinned_ = false;
#ifdef _WIN32
  platform::windows::Handle handle_;
#endif
};

}  // namespace golden::testing
