#include <signal.h>

#include "platform/live_registry.h"

namespace platform::live {

// Every tool is the leader of its own process group (see run_process): the group is its tree.
void end_process_tree(ProcessTree tree) noexcept { ::kill(-static_cast<pid_t>(tree), SIGKILL); }

}  // namespace platform::live
