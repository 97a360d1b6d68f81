/*
 * Keeps the pids of unreaped tools in one process-wide set, so that reaping strays can pass them
 * over. The reaper first shuts out new starts, then reads the process table, then locks the set,
 * while entering or removing a pid takes the set's mutex alone.
 */
#include "platform/posix/own_children.h"

#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <shared_mutex>
#include <variant>

#include "platform/posix/process_table.h"

namespace platform::posix {
namespace {

struct OwnChildren {
  std::shared_mutex starts;
  std::mutex entries_mutex;
  std::set<pid_t> pids;
};

// Never destroyed: threads abandoned at the end of a run may still use it while the process exits.
OwnChildren& own_children() {
  static OwnChildren* const instance = new OwnChildren;
  return *instance;
}

}  // namespace

SpawnHold::SpawnHold() { own_children().starts.lock_shared(); }
SpawnHold::~SpawnHold() { own_children().starts.unlock_shared(); }

bool add_own_child(pid_t pid) noexcept {
  OwnChildren& children = own_children();
  const std::lock_guard lock(children.entries_mutex);
  try {
    // The insert allocates and may throw, which would end the process if it left this noexcept
    // function.
    children.pids.insert(pid);
    return true;
  } catch (...) {
    return false;
  }
}

void remove_own_child(pid_t pid) noexcept {
  OwnChildren& children = own_children();
  const std::lock_guard lock(children.entries_mutex);
  children.pids.erase(pid);
}

void reap_stray_children() noexcept {
  OwnChildren& children = own_children();
  const std::unique_lock no_starts(children.starts);
  const pid_t self = ::getpid();
  auto table = read_descendants(self);
  auto* entries = std::get_if<std::vector<ProcessEntry>>(&table);
  if (entries == nullptr) return;
  const pid_t own_group = ::getpgrp();
  // Held through the last waitpid, so no pid enters or leaves the set between its check and its
  // reaping.
  const std::lock_guard lock(children.entries_mutex);
  for (const ProcessEntry& entry : *entries) {
    if (entry.parent != self || entry.state != 'Z' || entry.group == own_group) continue;
    if (children.pids.count(entry.pid) != 0) continue;
    // Naming the pid, not -1, leaves other children's statuses untouched.
    while (::waitpid(entry.pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace platform::posix
