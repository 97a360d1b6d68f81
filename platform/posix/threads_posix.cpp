/*
 * Gets the kernel's thread id, names the calling thread and counts usable processors.
 */
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "platform/threads.h"

namespace platform {

std::uint64_t current_os_thread_id() { return static_cast<std::uint64_t>(syscall(SYS_gettid)); }

void set_os_thread_name(std::string_view name) {
  // Linux keeps at most 15 bytes of a thread name.
  std::string truncated(name.substr(0, 15));
  (void)pthread_setname_np(pthread_self(), truncated.c_str());
}

std::optional<std::size_t> available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Affinity comes first: a process pinned to 2 of 16 processors gets 2.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  // Reached, for instance, when the kernel's mask is larger than cpu_set_t and the call above
  // fails.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<std::size_t>(online);
  return std::nullopt;
}

}  // namespace platform
