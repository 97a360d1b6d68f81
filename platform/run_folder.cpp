#include "platform/run_folder.h"

#include <utility>

#include "platform/live_resources_platform.h"
#include "platform/process_scope.h"
#include "platform/temp_dir.h"
#include "platform/files.h"

// What a run folder does once it exists is the same everywhere: each platform supplies
// RunFolder::create_in, release_lock and sweep_dead_run_folders.
namespace platform {

RunFolder::RunFolder(RunFolder&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), lock_(std::exchange(other.lock_, -1)) {}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept {
  if (this != &other) {
    (void)remove();
    path_ = std::exchange(other.path_, std::string());
    lock_ = std::exchange(other.lock_, -1);
  }
  return *this;
}

RunFolder::~RunFolder() { (void)remove(); }

std::optional<SystemError> RunFolder::remove() noexcept {
  std::optional<SystemError> error;
  if (!path_.empty()) {
    // The lock is held until the folder is gone, so no sweep takes a live run's folder for a
    // dead one's. Windows refuses to remove a folder while the lock's handle, which does not
    // share deletion, is open: there the lock goes first.
#ifdef _WIN32
    if (lock_ != -1) release_lock(std::exchange(lock_, -1));
#endif
    error = remove_tree(path_);
    live::remove_directory(path_);
    path_.clear();
  }
  if (lock_ != -1) release_lock(std::exchange(lock_, -1));
  return error;
}

bool is_run_folder_name(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() + 1 || name.substr(0, prefix.size()) != prefix || name[prefix.size()] != '-')
    return false;
  std::string_view rest = name.substr(prefix.size() + 1);
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos) return false;
  for (char c : rest.substr(0, dash))
    if (c < '0' || c > '9') return false;
  const std::string_view random = rest.substr(dash + 1);
  if (random.size() != 6) return false;
  for (char c : random)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// The sweep goes on when the process list cannot be read: the folder is still removed safely, and
// whatever runs on cannot make the removal leave the folder.
void end_processes_of_dead_run(const std::string& run_folder) noexcept { (void)end_processes_under(run_folder); }

}  // namespace platform
