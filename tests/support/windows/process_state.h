#pragma once

// What the Windows tests ask of a process they started.

#include <windows.h>

namespace test_support {

/// Whether the process has ended within a few seconds (or is gone already).
inline bool ends_soon(DWORD pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = ::WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

}  // namespace test_support
