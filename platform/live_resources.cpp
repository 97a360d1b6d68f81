// The registry is the same on every platform; ending a process tree is not (live_resources_platform.h).

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

#include "platform/live_resources_platform.h"
#include "platform/live_resources.h"
#include "platform/temp_dir.h"
#include "platform/files.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// How long a clean-up waits for a start in progress or for another clean-up; past that it goes
// ahead, since the thread it waits for may be the one that is failing.
constexpr auto patience = 1s;

struct Registry {
  std::atomic<bool> closed{false};
  /// Once a process tree was entered: only then can anything have escaped to be looked for.
  std::atomic<bool> processes_started{false};
  // Shared by starts, exclusive for the clean-up.
  std::shared_mutex starts;
  std::mutex entries_mutex;
  std::set<std::string> directories;
  std::set<live::ProcessTree> process_trees;
  std::set<std::string> files;
  std::mutex cleanup_mutex;
};

// Locks within the patience or not at all. Polls rather than waiting with a timeout: the timed
// waits of the C library are invisible to some thread checkers, and this runs once per process.
template <class Mutex>
std::unique_lock<Mutex> lock_with_patience(Mutex& mutex) {
  std::unique_lock<Mutex> lock(mutex, std::try_to_lock);
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!lock.owns_lock() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (void)lock.try_lock();
  }
  return lock;
}

// Never destroyed: threads abandoned at the end of a run may still use it while the process exits.
Registry& registry() {
  static Registry* const instance = new Registry;
  return *instance;
}

// Enters a path into one of the registry's sets (homes, temporary files); false only when memory
// runs out.
bool add_path(std::set<std::string> Registry::*paths, const std::string& path) noexcept {
  Registry& r = registry();
  std::lock_guard lock(r.entries_mutex);
  try {
    (r.*paths).insert(path);
    return true;
  } catch (...) {
    return false;
  }
}

void remove_path(std::set<std::string> Registry::*paths, const std::string& path) noexcept {
  Registry& r = registry();
  std::lock_guard lock(r.entries_mutex);
  if (auto found = (r.*paths).find(path); found != (r.*paths).end()) (r.*paths).erase(found);
}

}  // namespace

namespace live {

StartGuard::StartGuard() {
  Registry& r = registry();
  if (r.closed.load()) return;
  r.starts.lock_shared();
  locked_ = true;
  allowed_ = !r.closed.load();
}

StartGuard::~StartGuard() {
  if (locked_) registry().starts.unlock_shared();
}

bool add_directory(const std::string& path) noexcept { return add_path(&Registry::directories, path); }

void remove_directory(const std::string& path) noexcept { remove_path(&Registry::directories, path); }

bool add_process_tree(ProcessTree tree) noexcept {
  Registry& r = registry();
  std::lock_guard lock(r.entries_mutex);
  try {
    r.process_trees.insert(tree);
    r.processes_started.store(true);
    return true;
  } catch (...) {
    return false;
  }
}

void remove_process_tree(ProcessTree tree) noexcept {
  Registry& r = registry();
  std::lock_guard lock(r.entries_mutex);
  r.process_trees.erase(tree);
}

bool add_temporary_file(const std::string& path) noexcept { return add_path(&Registry::files, path); }

void remove_temporary_file(const std::string& path) noexcept { remove_path(&Registry::files, path); }

}  // namespace live

bool live_resources_closed() noexcept { return registry().closed.load(); }

std::vector<UnremovedDirectory> cleanup_live_resources() noexcept {
  Registry& r = registry();
  std::vector<UnremovedDirectory> unremoved;
  r.closed.store(true);
  const std::unique_lock cleaning = lock_with_patience(r.cleanup_mutex);
  // Starts in progress get to enter what they started; later ones see the registry closed.
  const std::unique_lock starts = lock_with_patience(r.starts);

  std::set<std::string> directories;
  std::set<live::ProcessTree> process_trees;
  std::set<std::string> files;
  {
    const std::unique_lock entries = lock_with_patience(r.entries_mutex);
    if (!entries.owns_lock()) return unremoved;
    try {
      directories = r.directories;
      process_trees = r.process_trees;
      files = r.files;
    } catch (...) {
      // Without memory for a copy, work on the entries in place while holding the lock.
      for (live::ProcessTree tree : r.process_trees) live::end_process_tree(tree);
      if (r.processes_started.load()) live::end_escaped_processes();
      for (const std::string& path : r.directories) (void)remove_tree(path);
      for (const std::string& path : r.files) (void)live::delete_file(path);
      return unremoved;
    }
  }
  // Processes first, so none of them writes into a directory while it is being removed. A run
  // that started none has no leftovers to look for, and ends at once.
  for (live::ProcessTree tree : process_trees) live::end_process_tree(tree);
  if (r.processes_started.load()) live::end_escaped_processes();
  for (const std::string& path : directories) {
    if (auto error = remove_tree(path)) {
      try {
        unremoved.push_back(UnremovedDirectory{path, *error});
      } catch (...) {
      }
    }
  }
  // A replacement whose rename comes after this finds its temporary gone and fails: the file it
  // replaces stays whole.
  for (const std::string& path : files) {
    if (auto error = live::delete_file(path)) {
      try {
        unremoved.push_back(UnremovedDirectory{path, *error});
      } catch (...) {
      }
    }
  }
  return unremoved;
}

}  // namespace platform
