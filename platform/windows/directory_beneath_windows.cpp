/*
 * Walks from a root to a directory below it one name at a time, each opened relative to the handle
 * before it, then opens, replaces or removes files in the directory reached. Names are checked to
 * be single plain components before any use. Opened entries go through is_plain_entry, and those
 * that fail it are refused with one common link error. The object keeps the directory's handle as
 * an integer, -1 meaning none, along with the path text that replace_file builds its target from.
 */
#include <windows.h>
#include <winternl.h>

#include <utility>

#include "platform/directory_beneath.h"
#include "platform/replacement_file.h"
#include "platform/windows/handle.h"
#include "platform/windows/last_error.h"
#include "platform/windows/long_path.h"
#include "platform/windows/open_relative.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

using windows::Handle;

constexpr ULONG share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK folder_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

// One name: never empty, `.`, `..`, with a separator, a drive's colon or a NUL in it.
bool plain_name(std::string_view name) {
  // The length 4 is given explicitly because the set ends in a NUL, which a plain C string would
  // drop.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

SystemError link_error() { return SystemError{ERROR_CANT_RESOLVE_FILENAME}; }

}  // namespace

void DirectoryBeneath::close() noexcept {
  // The member is set to -1 before the handle is closed, so a second call does nothing.
  if (handle_ != -1) Handle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1))).reset();
}

// With `relative` as "a/b", the first pass opens "a" and the second opens "b" relative to it; an
// empty `relative` yields the root itself. "a//b" fails on the empty middle name, while "a/" is
// accepted because nothing is left after the slash. Directories created before a later name fails
// are left in place.
std::variant<DirectoryBeneath, SystemError> DirectoryBeneath::open(const std::string& root, std::string_view relative,
                                                                   bool create, std::string& reached) {
  reached.clear();
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. Links in `root` itself are
  // followed; the plain-entry check applies to the names below it.
  Handle dir(::CreateFileW(windows::long_path(root).c_str(), folder_access, share_all, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir) return windows::last_error();
  std::string path = root;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string name(relative.substr(0, slash));
    // The last name has no slash after it. npos + 1 would wrap to 0 and remove nothing, so the
    // loop would never end.
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    // Extended before the name is checked or opened, so on failure `reached` ends with the
    // component that failed.
    if (!reached.empty()) reached += '/';
    reached += name;
    if (!plain_name(name)) return SystemError{ERROR_INVALID_NAME};
    const std::wstring wide = windows::to_wide(name);
    DWORD error = 0;
    Handle child = windows::open_relative(dir.get(), wide, folder_access, share_all, create ? FILE_OPEN_IF : FILE_OPEN,
                                          FILE_DIRECTORY_FILE, error);
    if (!child) return SystemError{static_cast<int>(error)};
    if (!windows::is_plain_entry(dir.get(), child.get(), wide)) return link_error();
    // The parent's handle is given up only here, since both the open and the check above need it.
    dir = std::move(child);
    path += '/';
    path += name;
  }
  return DirectoryBeneath(reinterpret_cast<std::intptr_t>(dir.release()), std::move(path));
}

std::variant<FileReader, SystemError> DirectoryBeneath::open_file(std::string_view name) const {
  if (!plain_name(name)) return SystemError{ERROR_INVALID_NAME};
  const auto dir = reinterpret_cast<HANDLE>(handle_);
  const std::wstring wide = windows::to_wide(name);
  DWORD error = 0;
  Handle file = windows::open_relative(dir, wide, FILE_READ_DATA | FILE_READ_ATTRIBUTES, share_all, FILE_OPEN,
                                       FILE_NON_DIRECTORY_FILE, error);
  // Opening a directory with FILE_NON_DIRECTORY_FILE is reported as access denied; it gets the
  // same code as the non-disk files refused below.
  if (!file) return SystemError{static_cast<int>(error == ERROR_ACCESS_DENIED ? ERROR_INVALID_PARAMETER : error)};
  if (!windows::is_plain_entry(dir, file.get(), wide)) return link_error();
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return SystemError{ERROR_INVALID_PARAMETER};
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return windows::last_error();
  return FileReader(reinterpret_cast<std::intptr_t>(file.release()), static_cast<std::uint64_t>(size.QuadPart));
}

// Only the name is checked here. The replacement is set up on the directory's handle, and
// `content` supplies the bytes through the WritePiece it is given.
std::optional<SystemError> DirectoryBeneath::replace_file(
    std::string_view name, const std::function<std::optional<SystemError>(const WritePiece&)>& content) const {
  if (!plain_name(name)) return SystemError{ERROR_INVALID_NAME};
  ReplacementFile file(handle_);
  std::string target = path_;
  target += '/';
  target += name;
  return replace_with(file, target, content);
}

// Deletes through the opened handle rather than by path, so what goes is the entry that was
// checked, even if the name has since come to mean another file.
std::optional<SystemError> DirectoryBeneath::remove_file(std::string_view name) const {
  if (!plain_name(name)) return SystemError{ERROR_INVALID_NAME};
  const auto dir = reinterpret_cast<HANDLE>(handle_);
  const std::wstring wide = windows::to_wide(name);
  DWORD error = 0;
  Handle file = windows::open_relative(dir, wide, DELETE | FILE_READ_ATTRIBUTES, share_all, FILE_OPEN,
                                       FILE_NON_DIRECTORY_FILE, error);
  if (!file) return SystemError{static_cast<int>(error)};
  // Under Wine the handle may hold what a Unix link leads to: deleting through it would delete
  // that, so such a link is refused, not removed.
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) return windows::last_error();
  // A handle that shows the reparse attribute holds the link itself, so the link can be removed
  // without the plain-entry check.
  if (!(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !windows::is_plain_entry(dir, file.get(), wide))
    return link_error();
  // This only marks the file for deletion; it disappears once its handles are closed, ours on
  // return.
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition))
    return windows::last_error();
  return std::nullopt;
}

}  // namespace platform
