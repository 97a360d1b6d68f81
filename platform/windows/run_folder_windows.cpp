// The lock of a run folder is a handle on the folder itself that does not share deletion: while
// it is open nobody can open the folder for deletion, which is how a sweep tells a live run's
// folder (ERROR_SHARING_VIOLATION) from a dead one's. A killed process's handles close with it.
// Folders in the temporary directory are the user's own there (it lies in the user's profile),
// so the owner is not compared.

#include <windows.h>

#include "platform/live_resources_platform.h"
#include "platform/files.h"
#include "platform/run_folder.h"
#include "platform/temp_dir.h"
#include "platform/windows/handle.h"
#include "platform/windows/long_path.h"
#include "platform/windows/random_name.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

using windows::Handle;

std::string joined(const std::string& dir, const std::string& name) {
  const bool separated = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
  return separated ? dir + name : dir + "\\" + name;
}

// Opens the folder itself (a junction or link is not followed), for deletion when asked.
HANDLE open_folder(const std::string& path, DWORD access, DWORD share) {
  return ::CreateFileW(windows::long_path(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

std::variant<RunFolder, SystemError> RunFolder::create_in(const std::string& parent, std::string_view prefix) {
  const live::StartGuard guard;
  if (!guard.allowed()) return SystemError{ERROR_CANCELLED};
  for (int attempt = 0;; ++attempt) {
    std::string name(prefix);
    name += "-" + std::to_string(::GetCurrentProcessId());
    name += "-" + windows::random_suffix();
    std::string path = joined(parent, name);
    DWORD error = ERROR_SUCCESS;
    if (::CreateDirectoryW(windows::long_path(path).c_str(), nullptr)) {
      // A sweep that opened the new folder first (it looked dead) makes this fail; the folder
      // is then made again under another name.
      Handle lock(open_folder(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE));
      if (lock) {
        if (!live::add_directory(path)) {
          lock.reset();
          ::RemoveDirectoryW(windows::long_path(path).c_str());
          return SystemError{ERROR_NOT_ENOUGH_MEMORY};
        }
        return RunFolder(std::move(path), reinterpret_cast<std::intptr_t>(lock.release()));
      }
      error = ::GetLastError();
    } else {
      error = ::GetLastError();
      if (error != ERROR_ALREADY_EXISTS) return SystemError{static_cast<int>(error)};
    }
    if (attempt == 100) return SystemError{static_cast<int>(error)};
  }
}

void RunFolder::release_lock(std::intptr_t lock) noexcept { Handle(reinterpret_cast<HANDLE>(lock)).reset(); }

SweepResult sweep_dead_run_folders(const std::string& parent, std::string_view prefix) noexcept {
  SweepResult result;
  try {
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileExW(windows::long_path(joined(parent, "*")).c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return result;
    std::vector<std::string> names;
    do {
      const std::string name = windows::to_utf8_lossy(entry.cFileName);
      const bool plain_directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                   !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
      if (plain_directory && is_run_folder_name(name, prefix)) names.push_back(name);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    for (const std::string& name : names) {
      const std::string path = joined(parent, name);
      // Opening it for deletion fails while its run holds the lock: then the run lives.
      Handle held(open_folder(path, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
      if (!held) continue;
      BY_HANDLE_FILE_INFORMATION info{};
      const bool plain_directory = ::GetFileInformationByHandle(held.get(), &info) &&
                                   (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                   !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
      // Windows does not remove a folder while a handle on it is open, this one included.
      held.reset();
      if (plain_directory) {
        end_processes_of_dead_run(path);
        if (auto error = remove_tree(path))
          result.unremoved.push_back(UnremovedDirectory{path, *error});
        else
          result.removed.push_back(path);
      }
    }
  } catch (...) {
    // Out of memory: what was swept stays swept.
  }
  return result;
}

}  // namespace platform
