#pragma once

// Every tool runs below a keeper of its own: a process forked from the runner that starts the
// tool and is the child subreaper of everything the tool starts. Whatever a tool leaves running
// (with an empty environment, in a session of its own, after a double fork) stays below its
// keeper, and the keeper ends all of it on request, when the runner ends, or when the runner
// dies. The runner's own children are never touched: it reaps keepers only.
//
// A keeper reports on a pipe: first that the tool started (or why it could not), then the
// tool's wait status. It ends by itself once nothing is left below it, which closes the pipe.

#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <variant>

#include "platform/posix/fd.h"
#include "platform/system_error.h"

namespace platform::posix {

/// Everything the keeper needs to start the tool, made before the fork: the keeper allocates
/// nothing and makes only system calls.
struct ToolLaunch {
  const char* program = nullptr;
  bool search_path = false;  ///< look a bare name up on PATH, as posix_spawnp does
  const posix_spawn_file_actions_t* actions = nullptr;
  const posix_spawnattr_t* attributes = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  /// The descriptors the file actions hand to the tool; the keeper holds them only until the
  /// tool has started.
  int tool_ends[3] = {-1, -1, -1};
};

struct KeptTool {
  pid_t keeper = 0;
  pid_t tool = 0;
  /// Readable when the tool has ended (read_keeper_report), at end-of-file once the keeper is gone.
  Fd reports;
};

/// Forks a keeper that starts the tool, and returns once the tool has started. A tool that
/// cannot be started is the SystemError of posix_spawn; its keeper has been reaped by then.
std::variant<KeptTool, SystemError> start_kept_tool(const ToolLaunch& launch);

/// What one read of a keeper's readable pipe found.
struct KeeperReport {
  std::optional<int> tool_status;  ///< the tool's wait status, once it has ended
  bool keeper_gone = false;        ///< end-of-file: the keeper has ended
};
KeeperReport read_keeper_report(const Fd& reports);

/// Asks the keeper to end the tool and everything below it at once; it then ends itself.
void end_kept(pid_t keeper) noexcept;

/// Waits for the keeper to end (its pipe ends with it), for `patience` at most, and reaps it;
/// a keeper that outlives that is killed. Leaves the registry of live resources first, so that
/// a clean-up never signals a reused process id.
void reap_keeper(KeptTool& kept, std::chrono::milliseconds patience) noexcept;

}  // namespace platform::posix
