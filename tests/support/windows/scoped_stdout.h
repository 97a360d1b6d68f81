#pragma once

#include <windows.h>

namespace platform::test_support {

/// Points the process's standard output handle elsewhere for the lifetime of the object.
class ScopedStdout {
 public:
  explicit ScopedStdout(HANDLE handle) : previous_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~ScopedStdout() { ::SetStdHandle(STD_OUTPUT_HANDLE, previous_); }

 private:
  HANDLE previous_;
};

}  // namespace platform::test_support
