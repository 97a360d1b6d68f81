#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/live_registry.h"

namespace platform::live {

// Every tool is the leader of its own process group (see run_process): the group is its tree.
void end_process_tree(ProcessTree tree) noexcept { ::kill(-static_cast<pid_t>(tree), SIGKILL); }

std::optional<SystemError> delete_file(const std::string& path) noexcept {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return SystemError{errno};
}

}  // namespace platform::live
