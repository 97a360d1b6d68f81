// Removal of a directory tree that another process may be changing at the same time (a tool's
// leftover process swapping a directory for a junction, moving it away, refilling it). Every
// decision is taken from a handle, never from a name looked at earlier: a directory is held open
// and listed through its handle, and each of its entries is opened by its one name relative to
// that handle (NtCreateFile with the directory as root, the openat of Windows), so no path is
// resolved that a junction swapped in could redirect. An entry is opened itself, never what it
// points to (FILE_OPEN_REPARSE_POINT); what its handle says (attributes, file id) must match
// what the listing said, and it is deleted through that handle. No entry is opened with
// delete sharing, so nobody else can move or delete what the walk holds. A junction, symbolic
// link or mount point is removed as a link, never entered. Going back up, the parent is opened
// by its file id. Only the root's parent is reached by path: that is the caller's own, trusted,
// directory.

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/temp_dir.h"
#include "platform/files.h"
#include "platform/windows/directory_handles.h"
#include "platform/windows/handle.h"
#include "platform/windows/long_path.h"

namespace platform {
namespace {

using windows::Entry;
using windows::error_of;
using windows::Handle;
using windows::inspect;
using windows::is_plain_directory;
using windows::list_directory;
using windows::open_entry;
using windows::open_file;
using windows::path_of;
using windows::Seen;
using windows::under_wine;

// The extended disposition (Windows 10 1709 on; ignoring the read-only attribute from 1809),
// which these headers keep behind a newer target version.
constexpr auto file_disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD disposition_delete = 0x1;
constexpr DWORD disposition_posix_semantics = 0x2;
constexpr DWORD disposition_ignore_readonly = 0x10;
struct DispositionEx {
  DWORD flags;
};

// The access an entry is opened with: enough to look at it, clear its read-only attribute and
// delete it, and to list it when it is a directory to enter.
constexpr ACCESS_MASK entry_access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK directory_access = entry_access | FILE_LIST_DIRECTORY;

bool is_gone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What another process's open handle causes, until it closes.
bool is_transient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_DIR_NOT_EMPTY;
}

Handle open_by_id(HANDLE on_volume, LONGLONG id, DWORD& error) {
  return open_file(on_volume, &id, sizeof id, directory_access, true, error);
}

// Marks the file held by `handle` for deletion: its name goes when the handle closes (at once
// with POSIX semantics, else once every other handle is closed too). Where the extended form is
// missing (before Windows 10 1809, on FAT, under Wine) the read-only attribute is cleared first
// and the plain form used. Returns 0 or the error; a directory that is not empty is
// ERROR_DIR_NOT_EMPTY.
DWORD delete_through(HANDLE handle, DWORD attributes) {
  DispositionEx extended{disposition_delete | disposition_posix_semantics | disposition_ignore_readonly};
  if (::SetFileInformationByHandle(handle, file_disposition_info_ex, &extended, sizeof extended)) return 0;
  const DWORD error = ::GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
    return error;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};  // times of zero stay as they are
    basic.FileAttributes = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO plain{TRUE};
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain) ? 0 : ::GetLastError();
}

/// What became of one entry.
struct Visit {
  enum Kind { removed, stale, failed, entered };
  Kind kind = removed;
  DWORD error = 0;   ///< for failed
  Handle directory;  ///< for entered: the directory, to be emptied
  Seen seen;         ///< for entered
  std::wstring path;  ///< for entered under Wine: the directory's path_of

  static Visit of(Kind kind, DWORD error = 0) {
    Visit visit;
    visit.kind = kind;
    visit.error = error;
    return visit;
  }
  static Visit enter(Handle directory, const Seen& seen, std::wstring path) {
    Visit visit;
    visit.kind = entered;
    visit.directory = std::move(directory);
    visit.seen = seen;
    visit.path = std::move(path);
    return visit;
  }
};

/// One directory of the walk, from the root down to the one being emptied.
struct Level {
  Level(std::wstring name_in_parent, LONGLONG file_id, DWORD file_attributes, std::wstring path_of_it)
      : name(std::move(name_in_parent)), id(file_id), attributes(file_attributes), path(std::move(path_of_it)) {}

  std::wstring name;  ///< in its parent
  LONGLONG id = 0;
  DWORD attributes = 0;
  std::wstring path;               ///< under Wine: its path_of
  std::vector<std::wstring> kept;  ///< its entries that stay; then it stays too
  /// Its listing, gone through from `next` on. Whatever came in since is found when the
  /// directory is deleted (ERROR_DIR_NOT_EMPTY), and then it is listed again.
  std::vector<Entry> entries;
  std::size_t next = 0;
  bool listed = false;
};

class TreeRemoval {
 public:
  explicit TreeRemoval(std::wstring path) : path_(std::move(path)) {}

  // The first error that could not be overcome; everything else is still tried.
  std::optional<SystemError> run() {
    if (!open_root()) return first_;
    while (current_) {
      if (!levels_.back().listed) {
        if (const DWORD error = list_directory(current_.get(), nullptr, levels_.back().entries); error != 0) {
          note(error);
          return first_;
        }
        levels_.back().next = 0;
        levels_.back().listed = true;
      }
      bool descended = false;
      bool stale = false;
      while (!descended && !stale && levels_.back().next < levels_.back().entries.size()) {
        Level& level = levels_.back();
        const Entry& entry = level.entries[level.next++];
        if (std::find(level.kept.begin(), level.kept.end(), entry.name) != level.kept.end()) continue;
        Visit visit = take(current_.get(), level.path, entry);
        if (visit.kind == Visit::failed) {
          note(visit.error);
          level.kept.push_back(entry.name);
        } else if (visit.kind == Visit::stale) {
          stale = true;
        } else if (visit.kind == Visit::entered) {
          levels_.emplace_back(entry.name, visit.seen.id, visit.seen.attributes, std::move(visit.path));
          current_ = std::move(visit.directory);
          descended = true;
        }
      }
      if (descended) continue;
      if (stale) {
        if (!settle(ERROR_DIR_NOT_EMPTY)) return first_;
        levels_.back().listed = false;
        continue;
      }
      ascend();
    }
    return first_;
  }

 private:
  void note(DWORD error) {
    if (!first_) first_ = SystemError{static_cast<int>(error)};
  }

  // A listing out of date, or a directory refilled while it was emptied: it is listed again, a
  // bounded number of times. False once that is used up (with the error noted).
  bool settle(DWORD error) {
    if (++refills_ > 100) {
      note(error);
      return false;
    }
    if (refills_ >= 10) ::Sleep(10);
    return true;
  }

  // Opens the entry of `dir` that the listing showed and removes it unless it is a directory
  // to enter. The handle must hold the very file the listing showed (a swap makes the listing
  // stale), and a reparse point in the listing must be one in the handle.
  // Under Wine the handle must also hold the entry itself, `dir_path` and its name, not what a
  // Unix symbolic link there points to: a delete through that handle would delete the target.
  Visit take(HANDLE dir, const std::wstring& dir_path, const Entry& entry) {
    DWORD error = 0;
    Handle handle =
        open_entry(dir, entry.name, is_plain_directory(entry.attributes) ? directory_access : entry_access, error);
    if (!handle) return is_gone(error) ? Visit::of(Visit::removed) : Visit::of(Visit::failed, error);
    Seen seen;
    if (const DWORD failed = inspect(handle.get(), seen); failed != 0) return Visit::of(Visit::failed, failed);
    if (entry.id != 0 && seen.id != entry.id) return Visit::of(Visit::stale);
    if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !(seen.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return Visit::of(Visit::failed, ERROR_CANT_ACCESS_FILE);
    std::wstring path;
    if (under_wine()) {
      path = path_of(handle.get());
      if (dir_path.empty() || path != dir_path + (dir_path.back() == L'\\' ? L"" : L"\\") + entry.name)
        return Visit::of(Visit::failed, ERROR_CANT_ACCESS_FILE);
    }
    if (is_plain_directory(seen.attributes)) {
      // Opened without the right to list it: the listing did not say it was one.
      if (!is_plain_directory(entry.attributes)) return Visit::of(Visit::stale);
      return Visit::enter(std::move(handle), seen, std::move(path));
    }
    if (const DWORD failed = delete_through(handle.get(), seen.attributes); failed != 0)
      return Visit::of(Visit::failed, failed);
    return Visit::of(Visit::removed);
  }

  // Finds the root in its parent, reached by path, and takes it as any entry. False when there
  // is nothing to walk: the root is gone, was not a directory and has been removed, or failed.
  bool open_root() {
    std::wstring parent_path = path_;
    while (parent_path.size() > 1 && (parent_path.back() == L'\\' || parent_path.back() == L'/'))
      parent_path.pop_back();
    const auto separator = parent_path.find_last_of(L"\\/");
    const std::wstring name = separator == std::wstring::npos ? parent_path : parent_path.substr(separator + 1);
    parent_path = separator == std::wstring::npos ? L"." : parent_path.substr(0, separator);
    // "C:" alone is the drive's current directory; its root is "C:\".
    if (!parent_path.empty() && parent_path.back() == L':') parent_path += L'\\';
    if (name.empty() || name == L"." || name == L"..") {
      note(ERROR_INVALID_NAME);
      return false;
    }
    for (;;) {
      const Handle parent(::CreateFileW(parent_path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      if (!parent) {
        if (const DWORD error = ::GetLastError(); !is_gone(error)) note(error);
        return false;
      }
      std::vector<Entry> found;
      if (const DWORD error = list_directory(parent.get(), &name, found); error != 0) {
        note(error);
        return false;
      }
      if (found.empty()) return false;
      Visit visit = take(parent.get(), under_wine() ? path_of(parent.get()) : std::wstring(), found.front());
      if (visit.kind == Visit::failed) note(visit.error);
      if (visit.kind == Visit::stale) {
        if (settle(ERROR_DIR_NOT_EMPTY)) continue;
        return false;
      }
      if (visit.kind != Visit::entered) return false;
      // A root that is a directory but no longer the one the walk started with is not walked.
      if (root_id_ != 0 && visit.seen.id != root_id_) {
        note(ERROR_CANT_ACCESS_FILE);
        return false;
      }
      root_id_ = visit.seen.id;
      levels_.clear();
      levels_.emplace_back(name, visit.seen.id, visit.seen.attributes, std::move(visit.path));
      current_ = std::move(visit.directory);
      return true;
    }
  }

  // Leaves the emptied current directory for its parent, opened by its id, and deletes it on
  // the way unless something in it stays. The root is left last, and the walk ends there.
  void ascend() {
    bool stays = !levels_.back().kept.empty();
    if (!stays) {
      const DWORD error = delete_through(current_.get(), levels_.back().attributes);
      // Refilled meanwhile: listed again.
      if (error == ERROR_DIR_NOT_EMPTY && settle(error)) {
        levels_.back().listed = false;
        return;
      }
      if (error != 0) {
        note(error);
        stays = true;
      }
    }
    if (levels_.size() == 1) {
      current_.reset();
      return;
    }
    const LONGLONG parent_id = levels_[levels_.size() - 2].id;
    DWORD error = 0;
    Handle parent = open_by_id(current_.get(), parent_id, error);
    Seen seen;
    if (parent && (error = inspect(parent.get(), seen)) == 0 && seen.id == parent_id &&
        is_plain_directory(seen.attributes)) {
      std::wstring name = std::move(levels_.back().name);
      levels_.pop_back();
      current_ = std::move(parent);
      if (stays) levels_.back().kept.push_back(std::move(name));
      return;
    }
    // The parent is gone or is not what it was: the walk starts again from the root.
    current_.reset();
    levels_.clear();
    if (++restarts_ > 100) {
      note(error != 0 ? error : ERROR_CANT_ACCESS_FILE);
      return;
    }
    (void)open_root();
  }

  std::wstring path_;
  Handle current_;             ///< the directory being emptied
  std::vector<Level> levels_;  ///< the root first, the current directory last
  LONGLONG root_id_ = 0;
  std::optional<SystemError> first_;
  int refills_ = 0;
  int restarts_ = 0;
};

}  // namespace

std::optional<SystemError> remove_tree(const std::string& path) noexcept {
  if (path.empty()) return std::nullopt;
  try {
    const std::wstring wide = windows::long_path(path);
    // A process that was just ended may still hold a file open for a moment (ending a job does
    // not wait), and an open file cannot be deleted: such errors are retried for a while.
    for (int attempt = 0;; ++attempt) {
      std::optional<SystemError> first = TreeRemoval(wide).run();
      if (!first || attempt == 40 || !is_transient(static_cast<DWORD>(first->code))) return first;
      ::Sleep(25);
    }
  } catch (...) {
    return SystemError{ERROR_NOT_ENOUGH_MEMORY};
  }
}

}  // namespace platform
