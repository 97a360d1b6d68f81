#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace platform {

/// Every entry below `dir` that is not a directory, as a path relative to `dir` with `/`
/// between its components. Links are listed, never followed; a directory that cannot be read
/// is passed over; a missing `dir` has no entries.
std::vector<std::string> list_files_below(const std::string& dir);

/// Removes the file (a link itself, never its target).
std::optional<SystemError> remove_file(const std::string& path);

}  // namespace platform
