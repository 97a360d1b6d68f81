#pragma once

// The tools that run_process started and has not reaped yet. The runner, once it is the
// child subreaper of its descendants, also becomes the parent of the orphans its tools leave,
// and must reap those when they end without ever taking the status of a tool that a case's
// thread is waiting for.

#include <sys/types.h>

namespace platform::posix {

/// Held around starting a tool and entering it here, so that a reaper never sees the new
/// child before it is known. Starts hold it together; a reaper holds it alone.
class SpawnHold {
 public:
  SpawnHold();
  SpawnHold(const SpawnHold&) = delete;
  SpawnHold& operator=(const SpawnHold&) = delete;
  ~SpawnHold();
};

/// Enter or leave a tool; a tool leaves once it has been reaped. Adding fails (false) only when
/// memory runs out.
[[nodiscard]] bool add_own_child(pid_t pid) noexcept;
void remove_own_child(pid_t pid) noexcept;

/// Reaps every child of this process that has ended, is no tool known here, and is not in this
/// process's own process group (where children that the rest of the program starts stay).
void reap_stray_children() noexcept;

}  // namespace platform::posix
