// Temporary directories live under TMPDIR when it is set (as on every platform; MSYS hands it
// to native programs in Windows form), else under the folder GetTempPathW names (from TMP,
// TEMP or the user profile).

#include <windows.h>

#include <string>

#include "platform/env.h"
#include "platform/live_resources_platform.h"
#include "platform/temp_dir.h"
#include "platform/windows/long_path.h"
#include "platform/windows/random_name.h"
#include "platform/windows/wide_text.h"

namespace platform {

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

}  // namespace platform
