#pragma once

// The descriptor form of remove_tree (temp_dir.h), for the POSIX implementations only.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system_error.h"

namespace platform::posix {

/// Removes the entry `name` of the directory open as `parent` with everything in it, as
/// remove_tree does: a link or file there is unlinked itself, a directory is emptied without
/// ever leaving it and removed.
std::optional<SystemError> remove_tree_at(int parent, const std::string& name) noexcept;

/// The mount the descriptor lies on, read from /proc/self/fdinfo (Linux 3.15 on): how a removal
/// tells mounts apart where statx does not (before Linux 5.8). Nothing when it cannot be read.
std::optional<std::uint64_t> mount_id_from_fdinfo(int fd) noexcept;

}  // namespace platform::posix
