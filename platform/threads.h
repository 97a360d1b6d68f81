#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

/// The operating system's numeric identifier of the calling thread.
std::uint64_t current_os_thread_id();

/// Names the calling thread for debuggers and process listings (truncated where the
/// platform limits the length).
void set_os_thread_name(std::string_view name);

/// The number of processors available to this process, when the platform can tell.
std::optional<std::size_t> available_processors();

}  // namespace platform
