// A scope is the keepers of its runs (tool_keeper.h), each holding what its tool left running;
// its directory, named in the tools' environment, lets the next run find what a killed run left.

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/live_resources_platform.h"
#include "platform/posix/process_sweep.h"
#include "platform/posix/process_table_linux.h"
#include "platform/posix/scope_keepers.h"
#include "platform/posix/tool_keeper.h"
#include "platform/process_scope.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// How long a keeper may take to end what is below it: SIGKILL takes effect at once, except for
// a process in an uninterruptible wait.
constexpr auto patience = 3s;

// The keepers that a scope's finished runs left running, behind the scope's handle.
struct Keepers {
  std::mutex mutex;
  std::vector<posix::KeptTool> kept;
};

Keepers* keepers_of(std::intptr_t handle) { return reinterpret_cast<Keepers*>(handle); }

// An absolute directory without trailing separators; the root would name every process.
std::optional<std::string> scope_directory(const std::string& directory) {
  std::string trimmed = directory;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed.empty() || trimmed.front() != '/' || trimmed == "/") return std::nullopt;
  return trimmed;
}

}  // namespace

std::variant<ProcessScope, SystemError> ProcessScope::create(const std::string& directory) {
  try {
    auto usable = scope_directory(directory);
    if (!usable) return SystemError{EINVAL};
    auto* keepers = new Keepers;
    return ProcessScope(std::move(*usable), reinterpret_cast<std::intptr_t>(keepers));
  } catch (...) {
    return SystemError{ENOMEM};
  }
}

ProcessScope::ProcessScope(ProcessScope&& other) noexcept
    : directory_(std::move(other.directory_)), handle_(std::exchange(other.handle_, 0)) {
  other.directory_.clear();
}

ProcessScope& ProcessScope::operator=(ProcessScope&& other) noexcept {
  if (this != &other) {
    close();
    directory_ = std::move(other.directory_);
    other.directory_.clear();
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

ProcessScope::~ProcessScope() { close(); }

void ProcessScope::close() noexcept {
  end();
  directory_.clear();
  delete keepers_of(std::exchange(handle_, 0));
}

void ProcessScope::end() noexcept {
  Keepers* keepers = keepers_of(handle_);
  if (keepers == nullptr) return;
  std::vector<posix::KeptTool> ending;
  {
    const std::lock_guard lock(keepers->mutex);
    ending.swap(keepers->kept);
  }
  // All at once, then each waited for: their trees end side by side.
  for (const posix::KeptTool& kept : ending) posix::end_kept(kept.keeper);
  for (posix::KeptTool& kept : ending) posix::reap_keeper(kept, patience);
}

namespace posix {

bool hand_over_to_scope(const ProcessScope& scope, KeptTool& kept) noexcept {
  Keepers* keepers = keepers_of(scope.native_handle());
  if (keepers == nullptr) return false;
  const std::lock_guard lock(keepers->mutex);
  try {
    keepers->kept.push_back(std::move(kept));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace posix

std::optional<SystemError> end_processes_under(const std::string& directory) noexcept {
  const uid_t user = ::geteuid();
  try {
    const auto usable = scope_directory(directory);
    if (!usable) return SystemError{EINVAL};
    return posix::kill_until_quiet(
        [user]() -> std::variant<std::vector<posix::ProcessEntry>, SystemError> {
          auto table = posix::read_process_table();
          if (auto* entries = std::get_if<std::vector<posix::ProcessEntry>>(&table))
            std::erase_if(*entries, [user](const posix::ProcessEntry& entry) { return entry.owner != user; });
          return table;
        },
        [&usable](const posix::ProcessEntry& entry) { return posix::environment_names(entry.pid, *usable); },
        posix::dead_run_sweep);
  } catch (...) {
    return SystemError{ENOMEM};
  }
}

}  // namespace platform
