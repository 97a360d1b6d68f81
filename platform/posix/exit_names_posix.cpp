#include <signal.h>
#include <string.h>

#include "platform/exit_names.h"

namespace platform {

std::optional<std::string> signal_name(int signal) {
  // sigabbrev_np is thread-safe, unlike strsignal, and answers null for an unknown number
  // (real-time signals included).
  const char* abbreviation = ::sigabbrev_np(signal);
  if (abbreviation == nullptr) return std::nullopt;
  return "SIG" + std::string(abbreviation);
}

bool is_signal_number(int number) {
#ifdef SIGRTMAX
  return number >= 1 && number <= SIGRTMAX;
#else
  return number >= 1 && number < NSIG;
#endif
}

// A POSIX exit code is the low 8 bits of what the process passed to exit.
bool is_exception_exit_code(std::int32_t) { return false; }

std::optional<std::string> exception_code_name(std::uint32_t) { return std::nullopt; }

}  // namespace platform
