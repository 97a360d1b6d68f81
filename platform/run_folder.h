#pragma once

// A run folder holds everything one run of a program puts in the temporary directory, under a
// name that says whose it is: `<prefix>-<pid>-<six random letters and digits>`. The run holds
// a lock on it while it lives, so a run that was killed (SIGKILL, out of memory) is told from a
// live one by its free lock, and the next run removes what it left.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/live_resources.h"
#include "platform/system_error.h"

namespace platform {

/// Owns a fresh, empty run folder (mode 0700 on POSIX) and its lock. Releasing it removes the
/// folder with everything in it (see remove_tree) and frees the lock; the folder is known to the
/// registry of live_resources.h, so an early end of the process removes it too.
class RunFolder {
 public:
  /// Makes and locks the folder in `parent` (normally system_temp_dir()). Refused with
  /// ECANCELED (ERROR_CANCELLED) once cleanup_live_resources has run.
  static std::variant<RunFolder, SystemError> create_in(const std::string& parent, std::string_view prefix);

  RunFolder(RunFolder&& other) noexcept;
  RunFolder& operator=(RunFolder&& other) noexcept;
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  ~RunFolder();

  /// Absolute path in native form; empty once moved from or removed.
  const std::string& path() const { return path_; }

  /// Removes the folder with everything in it now, then frees the lock; the object is empty
  /// afterwards, whatever the result.
  std::optional<SystemError> remove() noexcept;

 private:
  RunFolder(std::string path, std::intptr_t lock) : path_(std::move(path)), lock_(lock) {}
  /// Each platform's own: closes the lock's descriptor or handle.
  static void release_lock(std::intptr_t lock) noexcept;

  std::string path_;
  std::intptr_t lock_ = -1;  ///< the held lock: a descriptor on POSIX, a handle on Windows; -1: none
};

/// Whether `name` has the form of a run folder of `prefix`: `<prefix>-<digits>-<six letters or
/// digits>`.
bool is_run_folder_name(std::string_view name, std::string_view prefix);

/// What a sweep did.
struct SweepResult {
  std::vector<std::string> removed;          ///< dead runs' folders that are gone now
  std::vector<UnremovedDirectory> unremoved;  ///< dead runs' folders that could not be removed
};

/// Removes from `parent` the run folders of `prefix` left by runs that are no longer alive: a
/// folder with a run folder's name (is_run_folder_name) that is a directory itself (not a link)
/// owned by this user and whose lock nobody holds. The lock is taken while the folder is
/// removed, so two sweeps never work on the same folder and a run that is creating its folder
/// never loses it. Anything else is left untouched. Never fails: what cannot be read is skipped.
SweepResult sweep_dead_run_folders(const std::string& parent, std::string_view prefix) noexcept;

/// Ends whatever a dead run's tools left running: every process whose environment places it
/// under `run_folder` (a sandbox home inside it). The sweep calls it for each dead folder
/// before removing the folder, so nothing writes into the folder while it goes.
void end_processes_of_dead_run(const std::string& run_folder) noexcept;

}  // namespace platform
