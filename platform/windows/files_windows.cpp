#include <windows.h>

#include <utility>

#include "platform/files.h"
#include "platform/windows/long_path.h"

namespace platform {
namespace {

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_directory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Where the components that may need creating start: after a drive ("C:\"), a UNC share
// ("\\server\share\") or a leading separator.
std::size_t first_component(const std::string& path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::size_t separators = 0;
    for (std::size_t i = 2; i < path.size(); ++i)
      if (is_separator(path[i]) && ++separators == 2) return i + 1;
    return path.size();
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  return is_separator(path.empty() ? 'x' : path[0]) ? 1 : 0;
}

}  // namespace

std::optional<SystemError> create_directories(const std::string& path) {
  for (std::size_t end = first_component(path); end <= path.size(); ++end) {
    if (end != path.size() && !is_separator(path[end])) continue;
    const std::string prefix = path.substr(0, end);
    if (prefix.empty() || is_separator(prefix.back())) continue;
    const std::wstring wide = windows::long_path(prefix);
    if (!::CreateDirectoryW(wide.c_str(), nullptr)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_ALREADY_EXISTS && !(error == ERROR_ACCESS_DENIED && is_directory(wide)))
        return SystemError{static_cast<int>(error)};
    }
  }
  if (!is_directory(windows::long_path(path))) {
    const DWORD error = ::GetLastError();
    return SystemError{static_cast<int>(error == ERROR_SUCCESS ? ERROR_DIRECTORY : error)};
  }
  return std::nullopt;
}

std::optional<SystemError> write_whole_file(const std::string& path, std::string_view bytes) {
  ScopedHandle file(::CreateFileW(windows::long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return SystemError{static_cast<int>(::GetLastError())};
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() < (DWORD{1} << 30) ? bytes.size() : (DWORD{1} << 30));
    if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr))
      return SystemError{static_cast<int>(::GetLastError())};
    bytes.remove_prefix(written);
  }
  return std::nullopt;
}

std::optional<SystemError> read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  ScopedHandle file(::CreateFileW(windows::long_path(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return SystemError{static_cast<int>(::GetLastError())};
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      out.clear();
      return SystemError{static_cast<int>(::GetLastError())};
    }
    if (got == 0) return std::nullopt;
    out.append(buffer, got);
  }
}

bool path_exists(const std::string& path) {
  // Links are followed: opening the path (without the reparse-point flag) resolves them.
  ScopedHandle file(::CreateFileW(windows::long_path(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file.valid();
}

}  // namespace platform
