// Error numbers here are the system's own (GetLastError), so messages come from FormatMessageW.

#include <windows.h>

#include <string>

#include "platform/system_error.h"
#include "platform/windows/wide_text.h"

namespace platform {

// Groups the system's numbers under portable names, so several may share one:
// ERROR_SHARING_VIOLATION and ERROR_ACCESS_DENIED both give "PermissionDenied". The view refers to
// a string literal and stays valid after the SystemError is gone.
std::string_view SystemError::kind() const {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return "NotFound";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return "PermissionDenied";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "AlreadyExists";
    case ERROR_DIRECTORY: return "NotADirectory";
    case ERROR_DIR_NOT_EMPTY: return "DirectoryNotEmpty";
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH: return "ExecFormatError";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "OutOfMemory";
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE: return "BrokenPipe";
    case ERROR_OPERATION_ABORTED: return "Interrupted";
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME: return "InvalidInput";
    case ERROR_FILENAME_EXCED_RANGE: return "InvalidFilename";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "StorageFull";
    case ERROR_WRITE_PROTECT: return "ReadOnlyFilesystem";
    case ERROR_TOO_MANY_OPEN_FILES: return "TooManyOpenFiles";
    case ERROR_CANT_RESOLVE_FILENAME: return "FilesystemLoop";
    default: return "Other";
  }
}

std::string SystemError::message() const {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the buffer argument, hence the cast of a pointer to a pointer. The text is copied
  // before LocalFree releases it. FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders such as %1 as
  // they are, since no arguments are passed for them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  // A number without a system text still gives a message that carries the number.
  if (length == 0 || buffer == nullptr) return "Unknown error " + std::to_string(code);
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  // System messages end in a line break.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return windows::to_utf8_lossy(text);
}

std::string SystemError::display() const { return message() + " (os error " + std::to_string(code) + ")"; }

// For code 2 this begins "NotFound (os error 2): ", while display() puts the number last and
// leaves the kind out.
std::string SystemError::describe() const {
  return std::string(kind()) + " (os error " + std::to_string(code) + "): " + message();
}

}  // namespace platform
