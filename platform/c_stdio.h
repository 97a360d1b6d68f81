#pragma once

#include <string_view>

namespace platform {

/// Receives what the C library's standard output or error stream is asked to write, on the
/// writing thread, with the descriptor that stream stands for. Returns false on an error.
using CStdioWriter = bool (*)(int fd, std::string_view bytes);

/// Replaces the C library's `stdout` and `stderr` by unbuffered streams that hand every write
/// to `writer`, so that printf, puts, fwrite and the like take the same way as the caller's
/// own output and keep their order with it. Returns false where the platform cannot.
bool route_c_stdio(CStdioWriter writer);

/// Puts the C library's own streams back. The replacements stay usable: a thread that still
/// holds one writes straight to its descriptor.
void restore_c_stdio();

/// Holds the lock that a C stdio call on the routed stream for `fd` holds for its whole length
/// (nothing while the streams are not routed), so that a write made another way lands between
/// two C calls, never inside one.
class CStdioLock {
 public:
  explicit CStdioLock(int fd);
  ~CStdioLock();
  CStdioLock(const CStdioLock&) = delete;
  CStdioLock& operator=(const CStdioLock&) = delete;

 private:
  void* stream_;
};

}  // namespace platform
