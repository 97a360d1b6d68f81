#pragma once

#include <windows.h>

#include <utility>

namespace platform::windows {

/// Owns one kernel handle; empty (null) once moved from or reset. INVALID_HANDLE_VALUE, what
/// CreateFileW returns on failure, is taken as empty.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  /// Gives the handle up without closing it; null when empty.
  HANDLE release() noexcept { return std::exchange(handle_, nullptr); }
  void reset() noexcept { (void)close(); }
  /// Closes the handle now; false (GetLastError tells why) when CloseHandle failed, which
  /// matters where closing is the last step of a write. The handle is given up either way.
  [[nodiscard]] bool close() noexcept {
    if (handle_ == nullptr) return true;
    return ::CloseHandle(std::exchange(handle_, nullptr)) != 0;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace platform::windows
