#pragma once

#include <windows.h>

#include <string_view>

namespace platform::windows {

/// Writes all of `bytes` to a synchronous handle, in pieces WriteFile takes. False with
/// GetLastError set when a write fails.
inline bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(bytes.size() < (DWORD{1} << 30) ? bytes.size() : (DWORD{1} << 30));
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace platform::windows
