/*
 * Looks, kills and pauses in a loop until enough looks in a row find nothing to kill, carrying the
 * pids already hit from one look to the next.
 */
#include "platform/posix/process_sweep.h"

#include <signal.h>
#include <unistd.h>

#include <thread>
#include <unordered_set>

namespace platform::posix {

std::optional<SystemError> kill_until_quiet(const ProcessRead& read, const ProcessChoice& belongs,
                                            const SweepPolicy& policy) {
  const pid_t self = ::getpid();
  const auto give_up = std::chrono::steady_clock::now() + policy.give_up;
  std::unordered_set<pid_t> killed;
  for (int empty_looks = 0; empty_looks < policy.empty_looks_needed;) {
    auto found = read();
    if (auto* error = std::get_if<SystemError>(&found)) return *error;
    const auto& table = std::get<std::vector<ProcessEntry>>(found);
    std::vector<ProcessEntry> chosen;
    for (const ProcessEntry& entry : table)
      if (entry.pid != self && entry.state != 'Z' && (killed.count(entry.pid) != 0 || belongs(entry)))
        chosen.push_back(entry);
    bool running = false;
    // The whole table goes in, so this process or a zombie may come back as a descendant and is
    // filtered again.
    for (const ProcessEntry& entry : with_descendants(table, chosen)) {
      if (entry.pid == self || entry.state == 'Z') continue;
      ::kill(entry.pid, SIGKILL);
      killed.insert(entry.pid);
      running = true;
    }
    // Tested after the killing, so even the last look kills; giving up returns the same nullopt as
    // a quiet end.
    if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
    // With three needed, two empty looks and then a find start again at 0.
    empty_looks = running ? 0 : empty_looks + 1;
    if (empty_looks < policy.empty_looks_needed)
      std::this_thread::sleep_for(running ? policy.after_killing : policy.between_empty_looks);
  }
  return std::nullopt;
}

}  // namespace platform::posix
