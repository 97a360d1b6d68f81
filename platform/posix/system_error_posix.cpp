/*
 * Turns a stored errno value into text: a fixed category word, the system's message, and two
 * longer forms that combine these with the number.
 */
#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

namespace platform {

std::string_view SystemError::kind() const {
  switch (code) {
    case ENOENT: return "NotFound";
    // Both permission errors share one word; only the number and the message still tell them
    // apart.
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case ENOEXEC: return "ExecFormatError";
    case ETXTBSY: return "ExecutableFileBusy";
    case E2BIG: return "ArgumentListTooLong";
    case ENOMEM: return "OutOfMemory";
    case EAGAIN: return "WouldBlock";
    case EINTR: return "Interrupted";
    case EINVAL: return "InvalidInput";
    case ENOSPC: return "StorageFull";
    case EROFS: return "ReadOnlyFilesystem";
    case ELOOP: return "FilesystemLoop";
    case ENAMETOOLONG: return "InvalidFilename";
    case EPIPE: return "BrokenPipe";
    case EMFILE:
    case ENFILE: return "TooManyOpenFiles";
    default: return "Other";
  }
}

// Reads the stored code, not the current errno, so later calls cannot change the text.
std::string SystemError::message() const { return std::generic_category().message(code); }

std::string SystemError::display() const { return message() + " (os error " + std::to_string(code) + ")"; }

// With ENOENT (2) on Linux: "NotFound (os error 2): No such file or directory".
std::string SystemError::describe() const {
  return std::string(kind()) + " (os error " + std::to_string(code) + "): " + message();
}

}  // namespace platform
