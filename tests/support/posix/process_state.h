#pragma once

// What tests ask of a process they did not start themselves: whether it still runs.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace platform::testing {

/// Running: it exists and is no zombie. A zombie has ended; only its parent's reaping is
/// pending, and an orphan's may never come in a container without an init that reaps.
inline bool is_running(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto state_at = line.rfind(')');
  return state_at != std::string::npos && state_at + 2 < line.size() && line[state_at + 2] != 'Z';
}

/// A process that has just been killed may take a moment to disappear: waits up to 2 s.
inline bool ends_soon(pid_t pid) {
  for (int i = 0; i < 400 && is_running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !is_running(pid);
}

}  // namespace platform::testing
