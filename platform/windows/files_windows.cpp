#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/existing_path.h"
#include "platform/files.h"
#include "platform/windows/handle.h"
#include "platform/windows/handle_io.h"
#include "platform/windows/last_error.h"
#include "platform/windows/long_path.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

using windows::Handle;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Anything at the path, file or folder, opened for its attributes only. Links are followed:
// opening without the reparse-point flag resolves them.
Handle open_for_attributes(const std::string& path) {
  return Handle(::CreateFileW(windows::long_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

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

using windows::last_error;

// Opening a directory as a file is what Windows refuses with ERROR_ACCESS_DENIED: its own
// is-a-directory error. Pipes, consoles and other devices are invalid input for a file read.
SystemError is_a_directory() { return SystemError{ERROR_ACCESS_DENIED}; }
SystemError not_a_file() { return SystemError{ERROR_INVALID_PARAMETER}; }

/// Whether the path names something in the device namespace ("\\.\pipe\x", "\\?\GLOBALROOT\...",
/// or a reserved name such as "NUL" or "COM1", which the system turns into "\\.\NUL"), that
/// is, anything but a file on a drive or a share. Decided from the name alone: even looking at
/// a named pipe's attributes connects to it and takes one of its server's instances.
bool names_a_device(const std::string& path) {
  std::wstring wide = windows::to_wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length >= full.size()) {
    full.resize(length);
    length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (length == 0 || length >= full.size()) return false;  // the open below reports the error
  full.resize(length);
  if (full.rfind(L"\\\\.\\", 0) != 0 && full.rfind(L"\\\\?\\", 0) != 0) return false;
  const std::wstring_view rest = std::wstring_view(full).substr(4);
  const bool drive = rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\';
  const bool share = rest.size() >= 4 && ::CompareStringOrdinal(rest.data(), 4, L"UNC\\", 4, TRUE) == CSTR_EQUAL;
  return !drive && !share;
}

/// Why the open handle is not an ordinary file on disk, if it is not; else `size` is its size.
std::optional<SystemError> not_a_disk_file(HANDLE file, std::uint64_t& size) {
  ::SetLastError(NO_ERROR);
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    if (const DWORD error = ::GetLastError(); error != NO_ERROR) return SystemError{static_cast<int>(error)};
    return not_a_file();
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return last_error();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return is_a_directory();
  size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return std::nullopt;
}

// Opens a file on disk (links followed) for reading; a device, a pipe or a directory is refused
// both before it is opened and once it is open. `size` is the open file's.
std::optional<SystemError> open_regular_file(const std::string& path, HANDLE& file, std::uint64_t& size) {
  if (names_a_device(path)) return not_a_file();
  const std::wstring wide = windows::long_path(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return is_a_directory();
  // Backup semantics open a directory too, so that one swapped in since the look above is
  // told apart from a file that cannot be opened.
  Handle opened(::CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened) return last_error();
  if (auto refused = not_a_disk_file(opened.get(), size)) return refused;
  file = opened.release();
  return std::nullopt;
}

// Appends what the file holds from its position to `out` until `out` holds `limit` bytes; true
// when the end of the file was reached (a file of exactly the rest is told apart by one more
// byte).
std::variant<bool, SystemError> read_up_to(HANDLE file, std::string& out, std::size_t limit) {
  char buffer[8192];
  for (;;) {
    const std::size_t room = limit - out.size();
    // With no room left, a single byte is read only to learn whether the file goes on.
    const DWORD wanted = static_cast<DWORD>(room == 0 ? 1 : std::min(sizeof buffer, room));
    DWORD got = 0;
    if (!::ReadFile(file, buffer, wanted, &got, nullptr)) return last_error();
    if (got == 0) return true;
    if (room == 0) return false;
    out.append(buffer, got);
  }
}

}  // namespace

std::optional<SystemError> create_directory(const std::string& path) {
  if (!::CreateDirectoryW(windows::long_path(path).c_str(), nullptr)) return last_error();
  return std::nullopt;
}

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
  const DWORD attributes = ::GetFileAttributesW(windows::long_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_error();
  // Something else holds the name: not the "already exists" left by the creation above.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return SystemError{ERROR_DIRECTORY};
  return std::nullopt;
}

std::optional<SystemError> write_whole_file(const std::string& path, std::string_view bytes) {
  Handle file(::CreateFileW(windows::long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return SystemError{static_cast<int>(::GetLastError())};
  if (!windows::write_all(file.get(), bytes)) return SystemError{static_cast<int>(::GetLastError())};
  return std::nullopt;
}

std::optional<SystemError> read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  Handle file(::CreateFileW(windows::long_path(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return SystemError{static_cast<int>(::GetLastError())};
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

std::optional<SystemError> read_regular_file(const std::string& path, std::string& out, std::size_t limit) {
  out.clear();
  HANDLE raw = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  if (auto refused = open_regular_file(path, raw, size)) return refused;
  Handle file(raw);
  const auto read = read_up_to(file.get(), out, limit);
  if (const auto* error = std::get_if<SystemError>(&read)) {
    out.clear();
    return *error;
  }
  return std::nullopt;
}

std::variant<bool, SystemError> read_regular_file_within(const std::string& path, std::string& out,
                                                         std::size_t limit) {
  out.clear();
  HANDLE raw = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  if (auto refused = open_regular_file(path, raw, size)) return *refused;
  Handle file(raw);
  if (size > limit) return false;
  out.reserve(static_cast<std::size_t>(size));
  const auto read = read_up_to(file.get(), out, limit);
  if (const bool* whole = std::get_if<bool>(&read); whole != nullptr && *whole) return true;
  out.clear();
  out.shrink_to_fit();
  return read;
}

std::variant<bool, SystemError> file_content_equals(const std::string& path, std::string_view bytes) {
  HANDLE raw = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  if (auto refused = open_regular_file(path, raw, size)) return *refused;
  Handle file(raw);
  // A file of another size differs without a byte read.
  if (size != bytes.size()) return false;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return last_error();
    if (got == 0) return bytes.empty();
    if (got > bytes.size() || bytes.substr(0, got) != std::string_view(buffer, got)) return false;
    bytes.remove_prefix(got);
  }
}

void FileReader::close() noexcept { Handle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1))).reset(); }

std::variant<FileReader, SystemError> FileReader::open(const std::string& path) {
  HANDLE raw = INVALID_HANDLE_VALUE;
  std::uint64_t size = 0;
  if (auto refused = open_regular_file(path, raw, size)) return *refused;
  Handle file(raw);
  return FileReader(reinterpret_cast<std::intptr_t>(file.release()), size);
}

std::variant<std::size_t, SystemError> FileReader::read_at(std::uint64_t offset,
                                                           std::span<char> buffer) const {
  // The offset travels in the OVERLAPPED block; the handle is synchronous, so the read
  // completes before ReadFile returns.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), DWORD{1} << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), buffer.data(), wanted, &got, &at)) {
    if (::GetLastError() != ERROR_HANDLE_EOF) return last_error();
    got = 0;
  }
  if (got == 0 && offset < size_ && wanted > 0) return SystemError{ERROR_HANDLE_EOF};
  return static_cast<std::size_t>(got);
}

bool path_exists(const std::string& path) { return static_cast<bool>(open_for_attributes(path)); }

namespace detail {

std::variant<std::string, SystemError> resolve_existing_path(const std::string& path) {
  // The handle names where the links and junctions on the way led.
  const Handle file = open_for_attributes(path);
  if (!file) return windows::last_error();
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(file.get(), name.data(), static_cast<DWORD>(name.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return windows::last_error();
    // Too small a buffer: the length asked for counts the terminating null.
    const bool fits = length < name.size();
    name.resize(length);
    if (fits) break;
  }
  // The name comes in its long form: "\\?\C:\..." or "\\?\UNC\server\share\...".
  if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) name = L"\\\\" + name.substr(8);
  else if (name.rfind(L"\\\\?\\", 0) == 0) name.erase(0, 4);
  return windows::to_utf8_lossy(name);
}

}  // namespace detail
}  // namespace platform
