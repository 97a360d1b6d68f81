#include <unistd.h>

#include <cerrno>
#include <variant>
#include <vector>

#include "platform/live_resources_platform.h"
#include "platform/posix/process_sweep.h"
#include "platform/posix/process_table_linux.h"
#include "platform/posix/tool_keeper.h"

namespace platform::live {

// A tree is a tool's keeper (tool_keeper.h), which ends everything below it when asked.
void end_process_tree(ProcessTree tree) noexcept { posix::end_kept(static_cast<pid_t>(tree)); }

std::optional<SystemError> delete_file(const std::string& path) noexcept {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  return SystemError{errno};
}

void end_escaped_processes() noexcept {
  const pid_t self = ::getpid();
  const pid_t own_group = ::getpgrp();
  try {
    // Below this process, only what left its process group: the runner's own children stay.
    (void)posix::kill_until_quiet(
        [self, own_group]() {
          auto found = posix::read_descendants(self);
          if (auto* entries = std::get_if<std::vector<posix::ProcessEntry>>(&found))
            std::erase_if(*entries,
                          [own_group](const posix::ProcessEntry& entry) { return entry.group == own_group; });
          return found;
        },
        [](const posix::ProcessEntry&) { return true; }, posix::escaped_sweep);
  } catch (...) {
    // Out of memory in the last moments of the process: the tool trees have been ended.
  }
}

}  // namespace platform::live
