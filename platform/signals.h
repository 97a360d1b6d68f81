#pragma once

#include <optional>
#include <string>

namespace platform {

/// The conventional name of a signal number, e.g. "SIGKILL" for 9; absent where the platform
/// has no signals or does not know the number.
std::optional<std::string> signal_name(int signal);

}  // namespace platform
