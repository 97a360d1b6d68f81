#pragma once

#include <string>
#include <string_view>

namespace platform {

/// An error that an operating-system call reported, by its error number.
struct SystemError {
  int code = 0;  ///< the platform's error number (errno on POSIX)

  /// A portable name for the kind of error, e.g. "NotFound" or "PermissionDenied".
  std::string_view kind() const;
  /// The system's message for the code, e.g. "No such file or directory".
  std::string message() const;
  /// The message with the code: "No such file or directory (os error 2)".
  std::string display() const;
  /// The diagnostic form naming kind, code and message:
  /// "NotFound (os error 2): No such file or directory".
  std::string describe() const;
};

}  // namespace platform
