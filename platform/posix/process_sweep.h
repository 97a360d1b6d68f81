#pragma once

// Killing a set of processes that may still be growing: what a dead run left running, or what
// escaped the runner's own process group before an early end.

#include <chrono>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "platform/posix/process_table_linux.h"
#include "platform/system_error.h"

namespace platform::posix {

/// How long a sweep goes on. One look can miss a process for a moment: one being handed over
/// from an ending parent (or an ending thread of this process) is in no list of children, and
/// one in the middle of exec shows no environment. Only several empty looks in a row, a moment
/// apart, mean that none is left.
struct SweepPolicy {
  int empty_looks_needed = 0;                       ///< looks in a row that find none running
  std::chrono::microseconds between_empty_looks{};  ///< the pause after an empty look
  std::chrono::microseconds after_killing{};        ///< the pause after a look that killed some
  std::chrono::milliseconds give_up{};              ///< the first look past this long is the last
};

// Side by side, so that a fix to one is weighed for the other.
//
// A dead run's leftovers (end_processes_under), found by the run folder named in their
// environment: sought while a run starts, which waits for the sweep, so the looks are quick.
// SIGKILL takes effect at once, except on a process in an uninterruptible wait: three seconds
// are the patience for those, as for a keeper (process_scope_posix.cpp).
inline constexpr SweepPolicy dead_run_sweep{3, std::chrono::microseconds(200), std::chrono::milliseconds(1),
                                            std::chrono::seconds(3)};
// What escaped the runner's process group, at an early end (end_escaped_processes): among the
// last things the runner does, where waiting costs little. Orphans of a just-killed tool are
// handed over slowly under a sanitizer, where a single empty look missed them: more and longer
// pauses, and ten seconds before giving up.
inline constexpr SweepPolicy escaped_sweep{5, std::chrono::milliseconds(10), std::chrono::milliseconds(1),
                                           std::chrono::seconds(10)};

using ProcessRead = std::function<std::variant<std::vector<ProcessEntry>, SystemError>()>;
using ProcessChoice = std::function<bool(const ProcessEntry&)>;

/// Kills the processes that `belongs` picks from what `read` finds, with whatever below them
/// `read` also finds, until `policy.empty_looks_needed` looks in a row find none running (or
/// `policy.give_up` has passed): a process may start another one while it is being killed. A
/// killed process counts until it is a zombie: while it is ending, what `belongs` looks at may
/// no longer be readable, and a sweep that then passed it over would end before it is reaped.
/// This process is never killed. The error of a failed read ends the sweep; may throw bad_alloc.
std::optional<SystemError> kill_until_quiet(const ProcessRead& read, const ProcessChoice& belongs,
                                            const SweepPolicy& policy);

}  // namespace platform::posix
