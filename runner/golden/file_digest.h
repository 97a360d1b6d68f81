#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/system_error.h"

namespace platform {
class FileReader;
}

namespace runner::golden {

/// The SHA-256 of the file open as `reader`, as 64 lowercase hexadecimal digits, read a window
/// at a time.
std::variant<std::string, platform::SystemError> reader_sha256(const platform::FileReader& reader);

/// The SHA-256 of the file at `path` (links followed) as 64 lowercase hexadecimal digits, read a
/// window at a time; nullopt when nothing is there. Anything but a regular file, or a read that
/// fails, is an error.
std::variant<std::optional<std::string>, platform::SystemError> file_sha256(const std::string& path);

}  // namespace runner::golden
