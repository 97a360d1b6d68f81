#pragma once

#include <windows.h>

namespace platform::test_support {

/// Points one of the process's standard handles (STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, ...)
/// elsewhere for the lifetime of the object.
class ScopedStdHandle {
 public:
  ScopedStdHandle(DWORD which, HANDLE handle) : which_(which), previous_(::GetStdHandle(which)) {
    ::SetStdHandle(which_, handle);
  }
  ~ScopedStdHandle() { ::SetStdHandle(which_, previous_); }
  ScopedStdHandle(const ScopedStdHandle&) = delete;
  ScopedStdHandle& operator=(const ScopedStdHandle&) = delete;

 private:
  DWORD which_;
  HANDLE previous_;
};

/// Points the process's standard output handle elsewhere for the lifetime of the object.
class ScopedStdout : public ScopedStdHandle {
 public:
  explicit ScopedStdout(HANDLE handle) : ScopedStdHandle(STD_OUTPUT_HANDLE, handle) {}
};

}  // namespace platform::test_support
