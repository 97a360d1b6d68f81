#include "platform/signals.h"

#include <cstdint>

namespace platform {

// Windows ends processes with exit statuses, never with signals: no number names a signal here.
std::optional<std::string> signal_name(int) { return std::nullopt; }

bool is_exception_exit_code(int exit_code) { return static_cast<std::uint32_t>(exit_code) >= 0xC0000000u; }

}  // namespace platform
