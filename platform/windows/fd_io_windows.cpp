// Bytes go to the descriptor's system handle, bypassing the C runtime's text mode (which would
// turn "\n" into "\r\n"). A console gets the text as UTF-16, since its code page is seldom
// UTF-8; anything else gets the bytes unchanged.

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/fd_io.h"
#include "platform/windows/handle_io.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

int write_console(HANDLE handle, std::string_view bytes) {
  const std::wstring wide = windows::to_wide(bytes);
  std::wstring_view rest(wide);
  while (!rest.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(rest.size() < 16384 ? rest.size() : 16384);
    if (!::WriteConsoleW(handle, rest.data(), chunk, &written, nullptr)) return errno_of(::GetLastError());
    rest.remove_prefix(written);
  }
  return 0;
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
  const intptr_t os_handle = ::_get_osfhandle(fd);
  if (os_handle == -1 || os_handle == -2) return EBADF;
  const HANDLE handle = reinterpret_cast<HANDLE>(os_handle);
  if (DWORD mode = 0; ::GetConsoleMode(handle, &mode)) return write_console(handle, bytes);
  return windows::write_all(handle, bytes) ? 0 : errno_of(::GetLastError());
}

}  // namespace platform
