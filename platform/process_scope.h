#pragma once

// The processes that belong to one owner, such as a test case: everything the programs it runs
// started, also the processes that left their program's process group or session. They live
// until the owner ends the scope, so a listener that one run leaves behind still serves the
// owner's next run.
//
// On Linux each run's tool is kept by a process of its own, the child subreaper of everything
// the tool starts (whatever its environment, session or process group); a keeper that still
// holds processes when its run ends is handed to the scope, which ends it. The runner reaps
// only those keepers, never a child that other code of the program started. The scope's
// directory, given to the programs in their environment (a sandbox home as HOME), lets the
// next run find what a run that was killed outright left (end_processes_under). On Windows a
// scope is a job object that every program run in it joins and that no process can leave.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/system_error.h"

namespace platform {

class ProcessScope {
 public:
  /// A scope for the processes of the programs run in it, whose environment names `directory`
  /// (absolute, native form). What it holds is known to the registry of live_resources.h, so
  /// that an early end of the runner ends its processes too.
  static std::variant<ProcessScope, SystemError> create(const std::string& directory);

  ProcessScope(ProcessScope&& other) noexcept;
  ProcessScope& operator=(ProcessScope&& other) noexcept;
  ProcessScope(const ProcessScope&) = delete;
  ProcessScope& operator=(const ProcessScope&) = delete;
  /// Ends the scope's processes (see end).
  ~ProcessScope();

  /// Ends every process of the scope at once (no grace period) and waits, for a few seconds at
  /// most, until they are gone, so that none of them still writes into the directory. The
  /// scope stays usable; ending it again finds only what started since.
  void end() noexcept;
  /// Ends the scope's processes and gives the scope up, as the destructor does.
  void close() noexcept;

  const std::string& directory() const { return directory_; }
  /// The platform's handle of the scope: the job object on Windows, its list of keepers on
  /// Linux.
  std::intptr_t native_handle() const { return handle_; }

 private:
  ProcessScope(std::string directory, std::intptr_t handle) : directory_(std::move(directory)), handle_(handle) {}

  std::string directory_;
  std::intptr_t handle_ = 0;
};

/// Ends every process of the current user whose environment names `directory` or a path below
/// it, with every process those started, whatever their parent: the processes a run that was
/// killed left behind in its folder. The calling process is spared. On Windows a run's
/// processes end with the run (its job objects are killed when their last handle closes), so
/// there this does nothing. Fails only when the list of processes cannot be read.
std::optional<SystemError> end_processes_under(const std::string& directory) noexcept;

}  // namespace platform
