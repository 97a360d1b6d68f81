#pragma once

// Every tool runs below a keeper of its own: the child subreaper of everything the tool starts.
// Whatever a tool leaves running (with an empty environment, in a session of its own, after a
// double fork) stays below its keeper, and the keeper ends all of it on request, when the runner
// ends, or when the runner dies. The runner's own children are never touched.
//
// Keepers are forked by a keeper server: one small single-threaded process per runner, the
// runner's own program started afresh once. Forking the large, threaded runner for every tool
// cost more than the tool itself (copying its page tables, then copy-on-write faults and TLB
// shootdowns in every thread). The runner talks to the server through a socket; the server
// hands each start to a keeper, ends or kills one on request, and takes one back only once the
// runner has let it go, so that a keeper's pid never names another process, nor another run's
// tool, while the runner may still name it. A keeper with nothing left below it after its tool
// keeps the next tool the server hands it. When the server is gone, its keepers end their trees.
//
// A keeper reports on a pipe of the run's own: first its own pid, then that the tool started (or
// why it could not), then the tool's wait status. It closes the pipe once nothing is left below
// it.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/posix/fd.h"
#include "platform/system_error.h"

namespace platform::posix {

/// Everything the keeper needs to start the tool. It is copied to the keeper, which starts the
/// tool as posix_spawn would with these: standard streams from `tool_ends`, the working
/// directory, its own process group, no signal blocked and `default_signals` at their defaults.
struct ToolLaunch {
  std::string_view program;
  bool search_path = false;  ///< look a bare name up on PATH, as posix_spawnp does
  std::string_view working_directory;  ///< empty: the runner's
  std::span<const std::string> args;  ///< argv[1...]; argv[0] is the program
  std::span<const std::string> environment;  ///< "NAME=value" each
  sigset_t default_signals{};
  /// The descriptors the tool gets as 0, 1 and 2; the keeper holds them only until the tool
  /// has started.
  int tool_ends[3] = {-1, -1, -1};
};

/// The runner's view of one keeper server (its pid, until it is reaped), shared by the tools it
/// started.
struct ServerLife;

struct KeptTool {
  pid_t keeper = 0;
  pid_t tool = 0;
  /// Readable when the tool has ended (read_keeper_report), at end-of-file once nothing is left
  /// below the keeper (or the keeper is gone).
  Fd reports;
  /// The server that forked the keeper.
  std::shared_ptr<ServerLife> server;
};

/// A start or a run that its keeper server or keeper could not see through: one was stopped
/// or ended from outside. `what` names it, for the run's failure.
struct LostKeeper {
  std::string what;
};

/// Has the keeper server fork a keeper that starts the tool, and returns once the tool has
/// started. A tool that cannot be started is the SystemError of posix_spawn; its keeper has been
/// let go by then. A server that is stopped or ends meanwhile is ended and reaped (the next
/// start gets a new one), and the start is a LostKeeper.
std::variant<KeptTool, SystemError, LostKeeper> start_kept_tool(const ToolLaunch& launch);

/// A descriptor that turns readable once the keeper server of `kept` has ended, for a wait on
/// the tool to watch too; -1 where the system gives none.
int server_end_watch(const KeptTool& kept) noexcept;

/// What keeps the tool's run from ending normally, if anything: its keeper server ended (it is
/// reaped at once) or was stopped (it is killed, so that the next start gets a new one), or its
/// keeper was stopped (it is continued and asked to end the tool's tree). Empty while both
/// serve. Cheap enough for every few hundred milliseconds of a wait.
std::string lost_keeper(const KeptTool& kept);

/// What one read of a keeper's readable pipe found.
struct KeeperReport {
  std::optional<int> tool_status;  ///< the tool's wait status, once it has ended
  bool keeper_gone = false;        ///< end-of-file: nothing is left below the keeper
};
KeeperReport read_keeper_report(const Fd& reports);

/// Asks the keeper to end the tool and everything below it at once; it then ends itself.
void end_kept(pid_t keeper) noexcept;

/// Waits until nothing is left below the keeper (its pipe ends then), for `patience` at most,
/// and lets the keeper go; a keeper that is not done by then is killed. Leaves the registry of live resources
/// first, so that a clean-up never signals a reused process id.
void reap_keeper(KeptTool& kept, std::chrono::milliseconds patience) noexcept;

}  // namespace platform::posix
