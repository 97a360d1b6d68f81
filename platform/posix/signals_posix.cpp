#include <string.h>

#include "platform/signals.h"

namespace platform {

std::optional<std::string> signal_name(int signal) {
  // sigabbrev_np is thread-safe, unlike strsignal, and answers null for an unknown number
  // (real-time signals included).
  const char* abbreviation = ::sigabbrev_np(signal);
  if (abbreviation == nullptr) return std::nullopt;
  return "SIG" + std::string(abbreviation);
}

bool is_exception_exit_code(int) { return false; }

}  // namespace platform
