#pragma once

#include <windows.h>

#include <utility>

namespace platform::windows {

/// A job object that ends every process in it when its last handle closes: a tool and all the
/// processes it starts belong to one, so ending the job (or dropping it) leaves nothing behind.
/// No breakaway is allowed (neither JOB_OBJECT_LIMIT_BREAKAWAY_OK nor
/// JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK): a process that asks to leave is refused.
class ToolJob {
 public:
  /// A job with the kill-on-close limit, or an empty one (valid() false) with GetLastError set.
  static ToolJob create();

  /// No job (valid() false).
  ToolJob() = default;

  ToolJob(ToolJob&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ToolJob& operator=(ToolJob&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ToolJob(const ToolJob&) = delete;
  ToolJob& operator=(const ToolJob&) = delete;
  ~ToolJob() { close(); }

  bool valid() const { return handle_ != nullptr; }
  HANDLE handle() const { return handle_; }
  /// Puts a (suspended) process into the job; false with GetLastError set on failure.
  bool assign(HANDLE process) const { return ::AssignProcessToJobObject(handle_, process) != 0; }
  /// Ends every process in the job now, with the given exit code.
  void terminate(UINT exit_code) const {
    if (handle_ != nullptr) ::TerminateJobObject(handle_, exit_code);
  }
  /// Gives up the handle without closing it.
  [[nodiscard]] HANDLE release() noexcept { return std::exchange(handle_, nullptr); }
  /// Closes the handle, which ends whatever still runs in the job.
  void close() noexcept {
    if (handle_ != nullptr) ::CloseHandle(std::exchange(handle_, nullptr));
  }

 private:
  explicit ToolJob(HANDLE handle) : handle_(handle) {}
  HANDLE handle_ = nullptr;
};

}  // namespace platform::windows
