#pragma once

#include <windows.h>

#include <utility>

#include "platform/windows/handle.h"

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

  bool valid() const { return static_cast<bool>(handle_); }
  HANDLE handle() const { return handle_.get(); }
  /// Puts a (suspended) process into the job; false with GetLastError set on failure.
  bool assign(HANDLE process) const { return ::AssignProcessToJobObject(handle_.get(), process) != 0; }
  /// Ends every process in the job now, with the given exit code.
  void terminate(UINT exit_code) const {
    if (handle_) ::TerminateJobObject(handle_.get(), exit_code);
  }
  /// Gives up the handle without closing it.
  [[nodiscard]] HANDLE release() noexcept { return handle_.release(); }
  /// Closes the handle, which ends whatever still runs in the job.
  void close() noexcept { handle_.reset(); }

 private:
  explicit ToolJob(Handle handle) : handle_(std::move(handle)) {}
  Handle handle_;
};

}  // namespace platform::windows
