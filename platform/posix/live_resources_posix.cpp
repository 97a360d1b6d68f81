#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <variant>

#include "platform/live_resources_platform.h"
#include "platform/posix/process_table.h"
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
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  try {
    // Again until none runs: one may start another while it is being killed. A process whose
    // parent has just been killed is in no list of children until it has been handed to this
    // process, so only several empty looks in a row, a moment apart, mean that none is left.
    for (int empty_looks = 0; empty_looks < 5 && std::chrono::steady_clock::now() < give_up;) {
      auto read = posix::read_descendants(self);
      const auto* table = std::get_if<std::vector<posix::ProcessEntry>>(&read);
      if (table == nullptr) return;
      bool running = false;
      for (const posix::ProcessEntry& entry : *table) {
        if (entry.group == own_group || entry.state == 'Z') continue;
        ::kill(entry.pid, SIGKILL);
        running = true;
      }
      empty_looks = running ? 0 : empty_looks + 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(running ? 1 : 10));
    }
  } catch (...) {
    // Out of memory in the last moments of the process: the tool trees have been ended.
  }
}

}  // namespace platform::live
