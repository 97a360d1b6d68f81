#include "platform/signals.h"

namespace platform {

// Windows ends processes with exit statuses, never with signals: no number names a signal here.
std::optional<std::string> signal_name(int) { return std::nullopt; }

}  // namespace platform
