#pragma once

// What the Windows tests ask of a process they started.

#include <windows.h>

#include <optional>

#include "platform/windows/handle.h"

namespace test_support {

/// What waiting up to `ms` for the process gave (WAIT_OBJECT_0 once it has ended); nothing when
/// it cannot be opened, as when it is gone already.
inline std::optional<DWORD> wait_for_process(DWORD pid, DWORD ms) {
  const platform::windows::Handle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!process) return std::nullopt;
  return ::WaitForSingleObject(process.get(), ms);
}

/// Whether the process exists and has not ended.
inline bool is_running(DWORD pid) {
  const std::optional<DWORD> waited = wait_for_process(pid, 0);
  return waited && *waited == WAIT_TIMEOUT;
}

/// Whether the process has ended within a few seconds (or is gone already).
inline bool ends_soon(DWORD pid) {
  const std::optional<DWORD> waited = wait_for_process(pid, 5000);
  return !waited || *waited == WAIT_OBJECT_0;
}

}  // namespace test_support
