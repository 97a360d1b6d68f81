#pragma once

// setenv and unsetenv for tests written against POSIX, on Windows: they change both the
// process environment (which the platform layer reads) and the C runtime's copy (which
// getenv reads). Force-included into the Windows unit tests only.

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/windows/wide_text.h"

// The C runtime passes its change on to the process environment in the ANSI code page (and
// removes a variable set to ""), so the UTF-16 call comes last.
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  const int result = ::_putenv_s(name, value) == 0 ? 0 : -1;
  ::SetEnvironmentVariableW(platform::windows::to_wide(name).c_str(), platform::windows::to_wide(value).c_str());
  return result;
}

inline int unsetenv(const char* name) {
  const int result = ::_putenv_s(name, "") == 0 ? 0 : -1;
  ::SetEnvironmentVariableW(platform::windows::to_wide(name).c_str(), nullptr);
  return result;
}
#endif
