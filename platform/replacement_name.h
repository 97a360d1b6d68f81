#pragma once

// The names of the temporary files that replace_whole_file writes beside the file it replaces,
// the same on every platform.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// Where a path's last component starts: after its last separator, or 0 when it has none.
std::size_t file_name_start(std::string_view path);

/// A fresh name for the temporary file that is to replace the file named `file_name`:
/// ".<file_name>.golden-tmp-" and six random letters and digits. Hidden, and recognisable as
/// ours in a directory listing.
std::string replacement_temporary_name(std::string_view file_name);

}  // namespace platform
