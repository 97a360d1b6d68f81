#pragma once

// setenv and unsetenv for tests written against POSIX, on Windows: they change both the
// process environment (which the platform layer reads) and the C runtime's copy (which
// getenv reads). Force-included into the Windows unit tests only.

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/windows/wide_text.h"

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  ::SetEnvironmentVariableW(platform::windows::to_wide(name).c_str(), platform::windows::to_wide(value).c_str());
  return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
  ::SetEnvironmentVariableW(platform::windows::to_wide(name).c_str(), nullptr);
  // An empty value removes the variable from the C runtime's copy.
  return ::_putenv_s(name, "") == 0 ? 0 : -1;
}
#endif
