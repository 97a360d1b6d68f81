// A tree read and changed by handle: every entry is opened by its one name relative to its
// folder's handle, itself and never what a junction or symbolic link points to
// (directory_handles.h). Each folder on the way stays open, without delete sharing, while the
// walk is below it, so none can be moved away or swapped for a junction meanwhile; handles are
// not the scarce resource that descriptors are on POSIX. Writes go to the path the system gives
// for the folder's handle (GetFinalPathNameByHandleW), which no reparse point lies on.

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_tree.h"
#include "platform/windows/directory_handles.h"
#include "platform/windows/handle.h"
#include "platform/windows/long_path.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

using windows::Handle;

constexpr ACCESS_MASK folder_access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK file_access = FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD reparse_buffer_size = 16 * 1024;  // MAXIMUM_REPARSE_DATA_BUFFER_SIZE

std::string joined(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

// The folder at `dir`, itself: a junction or symbolic link there is refused.
Handle open_root(const std::string& dir, DWORD& error) {
  Handle root(::CreateFileW(windows::long_path(dir).c_str(), folder_access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!root) {
    error = ::GetLastError();
    return root;
  }
  windows::Seen seen;
  if ((error = windows::inspect(root.get(), seen)) != 0) return Handle();
  if ((seen.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) error = static_cast<DWORD>(tree_folder_is_a_link_error().code);
  else if ((seen.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) error = ERROR_DIRECTORY;
  return error == 0 ? std::move(root) : Handle();
}

// The folder `name` of `dir`, itself; made first when missing and `make` is set.
Handle open_folder(HANDLE dir, const std::wstring& name, bool make, DWORD& error) {
  Handle folder = windows::open_entry(dir, name, folder_access, error);
  if (!folder && make && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
    const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    UNICODE_STRING unicode{bytes, bytes, const_cast<PWSTR>(name.c_str())};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicode, 0, dir, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE made = nullptr;
    const NTSTATUS status =
        ::NtCreateFile(&made, folder_access, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                       FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    error = NT_SUCCESS(status) ? 0 : windows::error_of(status);
    folder = NT_SUCCESS(status) ? Handle(made) : Handle();
  }
  if (!folder) return folder;
  windows::Seen seen;
  if ((error = windows::inspect(folder.get(), seen)) != 0) return Handle();
  if ((seen.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) error = static_cast<DWORD>(tree_folder_is_a_link_error().code);
  else if ((seen.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) error = ERROR_DIRECTORY;
  return error == 0 ? std::move(folder) : Handle();
}

// The target a symbolic link or junction holds, as it shows it (its print name, else its
// substitute name); another kind of reparse point is named by its tag.
DWORD read_link(HANDLE dir, const std::wstring& name, std::string& out) {
  DWORD error = 0;
  const Handle link = windows::open_entry(dir, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, error);
  if (!link) return error;
  std::vector<unsigned char> buffer(reparse_buffer_size);
  DWORD returned = 0;
  if (!::DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr))
    return ::GetLastError();
  const auto field = [&](std::size_t offset) {
    USHORT value = 0;
    std::copy_n(buffer.data() + offset, sizeof value, reinterpret_cast<unsigned char*>(&value));
    return std::size_t{value};
  };
  ULONG tag = 0;
  std::copy_n(buffer.data(), sizeof tag, reinterpret_cast<unsigned char*>(&tag));
  // The tag, its length and a reserved word; then the offsets and lengths of the two names, a
  // symbolic link's flags, and the names.
  std::size_t names = 0;
  if (tag == IO_REPARSE_TAG_SYMLINK) names = 8 + 8 + 4;
  else if (tag == IO_REPARSE_TAG_MOUNT_POINT) names = 8 + 8;
  if (names == 0) {
    char text[32];
    std::snprintf(text, sizeof text, "<reparse tag 0x%08lx>", static_cast<unsigned long>(tag));
    out = text;
    return 0;
  }
  std::size_t offset = field(8 + 4), length = field(8 + 6);
  if (length == 0) {
    offset = field(8);
    length = field(8 + 2);
  }
  if (names + offset + length > returned) return ERROR_INVALID_DATA;
  std::wstring target(length / sizeof(wchar_t), L'\0');
  std::copy_n(buffer.data() + names + offset, length, reinterpret_cast<unsigned char*>(target.data()));
  out = windows::to_utf8_lossy(target);
  return 0;
}

// The bytes of the file `name` of `dir`, at most `limit`; one that is no file on a disk (a
// pipe, a device) is refused unread.
std::optional<SystemError> read_file(HANDLE dir, const std::wstring& name, std::size_t limit, std::string& out) {
  DWORD error = 0;
  const Handle file = windows::open_entry(dir, name, file_access, error);
  if (!file) return SystemError{static_cast<int>(error)};
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return tree_entry_kind_error();
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return SystemError{static_cast<int>(::GetLastError())};
  if (static_cast<std::uint64_t>(size.QuadPart) > limit) return tree_entry_too_large_error();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return SystemError{static_cast<int>(::GetLastError())};
    if (got == 0) return std::nullopt;
    if (out.size() + got > limit) return tree_entry_too_large_error();
    out.append(buffer, got);
  }
}

struct Level {
  std::string relative;
  Handle folder;
  std::vector<windows::Entry> entries;
  std::size_t next = 0;
};

std::optional<TreeError> read_into(const std::string& dir, std::size_t limit, const TreeFilter& left_out,
                                   TreeEntries& entries) {
  DWORD error = 0;
  std::vector<Level> levels;
  Handle root = open_root(dir, error);
  if (!root) return TreeError{"", SystemError{static_cast<int>(error)}};
  levels.push_back(Level{"", std::move(root), {}, 0});
  if ((error = windows::list_directory(levels.back().folder.get(), nullptr, levels.back().entries)) != 0)
    return TreeError{"", SystemError{static_cast<int>(error)}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    const windows::Entry& entry = level.entries[level.next++];
    const std::string relative = joined(level.relative, windows::to_utf8_lossy(entry.name));
    TreeEntry found;
    std::optional<SystemError> failed;
    if (!windows::is_plain_directory(entry.attributes) && left_out && left_out(relative)) continue;
    if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      found.kind = TreeEntry::Kind::link;
      if (const DWORD link_error = read_link(level.folder.get(), entry.name, found.bytes); link_error != 0)
        failed = SystemError{static_cast<int>(link_error)};
    } else if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      Handle child = open_folder(level.folder.get(), entry.name, false, error);
      if (!child) return TreeError{relative, SystemError{static_cast<int>(error)}};
      Level next{relative, std::move(child), {}, 0};
      if ((error = windows::list_directory(next.folder.get(), nullptr, next.entries)) != 0)
        return TreeError{relative, SystemError{static_cast<int>(error)}};
      levels.push_back(std::move(next));
      continue;
    } else {
      failed = read_file(level.folder.get(), entry.name, limit, found.bytes);
      if (failed && failed->code == tree_entry_kind_error().code) {
        failed.reset();
        found = TreeEntry{TreeEntry::Kind::other, {}};
      }
    }
    if (failed) return TreeError{relative, *failed};
    entries.emplace(relative, std::move(found));
  }
  return std::nullopt;
}

// The folders from `root` down to the one that holds `relative`, each held open; the last
// part is left in `name`, and `path` is the system's path of that folder.
std::optional<TreeError> open_parent_below(const std::string& root, const std::string& relative, bool make,
                                           std::vector<Handle>& held, std::string& path, std::string& name) {
  DWORD error = 0;
  Handle dir = open_root(root, error);
  if (!dir) return TreeError{"", SystemError{static_cast<int>(error)}};
  held.push_back(std::move(dir));
  std::string reached;
  std::size_t start = 0;
  for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
    const std::string part = relative.substr(start, slash - start);
    reached = joined(reached, part);
    if (part.empty() || part == "." || part == "..") return TreeError{reached, SystemError{ERROR_INVALID_NAME}};
    Handle child = open_folder(held.back().get(), windows::to_wide(part), make, error);
    if (!child) return TreeError{reached, SystemError{static_cast<int>(error)}};
    held.push_back(std::move(child));
    start = slash + 1;
  }
  name = relative.substr(start);
  if (name.empty() || name == "." || name == "..") return TreeError{relative, SystemError{ERROR_INVALID_NAME}};
  std::wstring final_path(32768, L'\0');
  const DWORD length = ::GetFinalPathNameByHandleW(held.back().get(), final_path.data(),
                                                   static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
  if (length == 0 || length >= final_path.size())
    return TreeError{reached, SystemError{static_cast<int>(length == 0 ? ::GetLastError() : ERROR_FILENAME_EXCED_RANGE)}};
  final_path.resize(length);
  path = windows::to_utf8_lossy(final_path) + "\\" + name;
  return std::nullopt;
}

// A plain folder where a file or link is to stand goes when it is empty; a link stays (it is
// replaced whole by the move).
void clear_empty_folder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(windows::long_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && windows::is_plain_directory(attributes))
    ::RemoveDirectoryW(windows::long_path(path).c_str());
}

}  // namespace

SystemError tree_entry_kind_error() { return SystemError{ERROR_INVALID_PARAMETER}; }
SystemError tree_entry_too_large_error() { return SystemError{ERROR_FILE_TOO_LARGE}; }
SystemError tree_folder_is_a_link_error() { return SystemError{ERROR_CANT_RESOLVE_FILENAME}; }

std::variant<TreeEntries, TreeError> read_tree(const std::string& dir, std::size_t file_limit,
                                               const TreeFilter& left_out) {
  TreeEntries entries;
  try {
    if (auto error = read_into(dir, file_limit, left_out, entries)) return *error;
  } catch (const std::bad_alloc&) {
    return TreeError{"", SystemError{ERROR_NOT_ENOUGH_MEMORY}};
  }
  return entries;
}

std::optional<TreeError> replace_file_below(
    const std::string& root, const std::string& relative,
    const std::function<std::optional<SystemError>(const WritePiece&)>& content) {
  std::vector<Handle> held;
  std::string path, name;
  if (auto error = open_parent_below(root, relative, true, held, path, name)) return error;
  clear_empty_folder(path);
  if (auto error = replace_whole_file(path, content)) return TreeError{relative, *error};
  return std::nullopt;
}

std::optional<TreeError> replace_link_below(const std::string& root, const std::string& relative,
                                            const std::string& target) {
  std::vector<Handle> held;
  std::string path, name;
  if (auto error = open_parent_below(root, relative, true, held, path, name)) return error;
  clear_empty_folder(path);
  const std::wstring temporary = windows::long_path(path.substr(0, path.size() - name.size()) + "." + name +
                                                    ".golden-link-" + std::to_string(::GetCurrentProcessId()));
  ::DeleteFileW(temporary.c_str());
  constexpr DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (!::CreateSymbolicLinkW(temporary.c_str(), windows::to_wide(target).c_str(), unprivileged))
    return TreeError{relative, SystemError{static_cast<int>(::GetLastError())}};
  if (!::MoveFileExW(temporary.c_str(), windows::long_path(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(temporary.c_str());
    return TreeError{relative, SystemError{static_cast<int>(error)}};
  }
  return std::nullopt;
}

std::optional<TreeError> remove_file_below(const std::string& root, const std::string& relative) {
  std::vector<Handle> held;
  std::string path, name;
  if (auto error = open_parent_below(root, relative, false, held, path, name)) {
    if (error->error.code == ERROR_FILE_NOT_FOUND || error->error.code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    return error;
  }
  const std::wstring wide = windows::long_path(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  // A link to a folder (a junction too) is removed as a folder, itself; its target stays.
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(wide.c_str())
                                                                   : ::DeleteFileW(wide.c_str());
  if (!removed && ::GetLastError() != ERROR_FILE_NOT_FOUND)
    return TreeError{relative, SystemError{static_cast<int>(::GetLastError())}};
  return std::nullopt;
}

}  // namespace platform
