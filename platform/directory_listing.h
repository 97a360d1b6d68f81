#pragma once

#include <string>
#include <vector>

namespace platform {

/// Every entry below `dir` that is not a directory, as a path relative to `dir` with `/`
/// between its components. Links are listed, never followed; a directory that cannot be read
/// is passed over; a missing `dir` has no entries.
std::vector<std::string> list_files_below(const std::string& dir);

}  // namespace platform
