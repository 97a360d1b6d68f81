#pragma once

// The registry behind live_resources.h, for the platform implementations only: `TempDir`,
// `run_process` and `replace_whole_file` (its temporary file) enter what they start here and
// leave it when they are done with it. The registry itself (live_resources.cpp) is common to all
// platforms.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system_error.h"

namespace platform::live {

/// Held around starting a directory or process and entering it into the registry, so that a
/// clean-up either waits for the entry or the start sees the registry closed and refuses.
class StartGuard {
 public:
  StartGuard();
  StartGuard(const StartGuard&) = delete;
  StartGuard& operator=(const StartGuard&) = delete;
  ~StartGuard();

  /// False once the registry is closed: start nothing.
  bool allowed() const { return allowed_; }

 private:
  bool locked_ = false;
  bool allowed_ = false;
};

/// What ends a process tree on this platform: a tool's keeper process on POSIX, a job object
/// handle on Windows.
using ProcessTree = std::intptr_t;

/// Ends every process of the tree at once (SIGTERM to the keeper, which kills everything below
/// it; TerminateJobObject). With
/// delete_file, the part of the registry that each platform implements.
void end_process_tree(ProcessTree tree) noexcept;

/// Deletes a file (never a directory); a file that is already gone is no error.
std::optional<SystemError> delete_file(const std::string& path) noexcept;

/// Ends what the trees still hold once their ends were asked for, without waiting for them: on
/// POSIX every descendant of this process outside its own process group (keepers stay in that
/// group, what they hold does not), on Windows nothing, since no process leaves its job.
/// Called by the clean-up after the trees.
void end_escaped_processes() noexcept;

/// Enter or leave an entry; adding fails (false) only when memory runs out.
[[nodiscard]] bool add_directory(const std::string& path) noexcept;
void remove_directory(const std::string& path) noexcept;
[[nodiscard]] bool add_process_tree(ProcessTree tree) noexcept;
void remove_process_tree(ProcessTree tree) noexcept;
/// A temporary file that is being written (a whole-file replacement): an early end deletes it.
[[nodiscard]] bool add_temporary_file(const std::string& path) noexcept;
void remove_temporary_file(const std::string& path) noexcept;

}  // namespace platform::live
