#pragma once

// The descriptor form of remove_tree (temp_dir.h), for the POSIX implementations only.

#include <optional>
#include <string>

#include "platform/system_error.h"

namespace platform::posix {

/// Removes the entry `name` of the directory open as `parent` with everything in it, as
/// remove_tree does: a link or file there is unlinked itself, a directory is emptied without
/// ever leaving it and removed.
std::optional<SystemError> remove_tree_at(int parent, const std::string& name) noexcept;

}  // namespace platform::posix
