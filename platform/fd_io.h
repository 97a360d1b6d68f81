#pragma once

#include <string_view>

namespace platform {

inline constexpr int stdout_fd = 1;
inline constexpr int stderr_fd = 2;

/// Writes all bytes, retrying short writes and interrupted calls. Returns 0 or an errno value.
int write_all(int fd, std::string_view bytes);

}  // namespace platform
