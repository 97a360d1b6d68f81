// Temporary directories live under TMPDIR when it is set (as on every platform; MSYS hands it
// to native programs in Windows form), else under the folder GetTempPathW names (from TMP,
// TEMP or the user profile).

#include <windows.h>

#include <string>

#include "platform/env.h"
#include "platform/live_registry.h"
#include "platform/temp_dir.h"
#include "platform/windows/long_path.h"
#include "platform/windows/random_name.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

// Keeps the first error that could not be overcome; everything else is still tried.
void note(std::optional<SystemError>& first, DWORD error) {
  if (!first) first = SystemError{static_cast<int>(error)};
}

bool is_gone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What another process's open handle causes, until it closes.
bool is_transient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_DIR_NOT_EMPTY;
}

void remove_wide_tree(const std::wstring& path, std::optional<SystemError>& first) {
  WIN32_FIND_DATAW entry;
  const HANDLE find = ::FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    if (const DWORD error = ::GetLastError(); !is_gone(error) && error != ERROR_NO_MORE_FILES) note(first, error);
  } else {
    do {
      const std::wstring_view name(entry.cFileName);
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + entry.cFileName;
      // Read-only files and directories refuse deletion until the attribute is cleared.
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(child.c_str(), entry.dwFileAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A directory link or junction is removed itself; what it points to is left alone.
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) remove_wide_tree(child, first);
        if (!::RemoveDirectoryW(child.c_str()))
          if (const DWORD error = ::GetLastError(); !is_gone(error)) note(first, error);
      } else if (!::DeleteFileW(child.c_str())) {
        if (const DWORD error = ::GetLastError(); !is_gone(error)) note(first, error);
      }
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
  }
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (!::RemoveDirectoryW(path.c_str()))
    if (const DWORD error = ::GetLastError(); !is_gone(error)) note(first, error);
}

}  // namespace

std::string system_temp_dir() {
  if (std::optional<std::string> tmpdir = env_text("TMPDIR"); tmpdir && !tmpdir->empty()) {
    // Made absolute (and its separators native) here: a relative one would make the path
    // depend on the working directory of later children.
    const std::wstring wide = windows::to_wide(*tmpdir);
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
      full.resize(length);
      length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    if (full.empty()) full = wide;
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    return windows::to_utf8_lossy(full);
  }
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
  std::wstring dir = length > 0 && length <= MAX_PATH + 1 ? std::wstring(buffer, length) : std::wstring(L"C:\\");
  // A long path is worth a second call with a buffer of the size asked for.
  if (length > MAX_PATH + 1) {
    dir.assign(length, L'\0');
    dir.resize(::GetTempPathW(length, dir.data()));
  }
  while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return windows::to_utf8_lossy(dir);
}

std::variant<TempDir, SystemError> TempDir::create() { return create_in(system_temp_dir()); }

std::variant<TempDir, SystemError> TempDir::create_in(const std::string& dir) {
  const std::string separator = !dir.empty() && (dir.back() == '\\' || dir.back() == '/') ? "" : "\\";
  // Made and entered as one step, so that a clean-up either sees the directory or has already
  // closed the registry to it.
  const live::StartGuard guard;
  if (!guard.allowed()) return SystemError{ERROR_CANCELLED};
  for (int attempt = 0;; ++attempt) {
    std::string name = dir + separator + ".tmp" + windows::random_suffix();
    if (::CreateDirectoryW(windows::long_path(name).c_str(), nullptr)) {
      if (!live::add_directory(name)) {
        ::RemoveDirectoryW(windows::long_path(name).c_str());
        return SystemError{ERROR_NOT_ENOUGH_MEMORY};
      }
      return TempDir(std::move(name));
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS || attempt == 100) return SystemError{static_cast<int>(error)};
  }
}

std::optional<SystemError> remove_tree(const std::string& path) noexcept {
  if (path.empty()) return std::nullopt;
  try {
    const std::wstring wide = windows::long_path(path);
    // A process that was just ended may still hold a file open for a moment (ending a job does
    // not wait), and an open file cannot be deleted: such errors are retried for a while.
    for (int attempt = 0;; ++attempt) {
      std::optional<SystemError> first;
      remove_wide_tree(wide, first);
      if (!first || attempt == 40 || !is_transient(static_cast<DWORD>(first->code))) return first;
      ::Sleep(25);
    }
  } catch (...) {
    return SystemError{ERROR_NOT_ENOUGH_MEMORY};
  }
}

}  // namespace platform
