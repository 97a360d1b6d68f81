#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS
// The STATUS_ codes, which windows.h leaves out under WIN32_NO_STATUS to avoid redefining them.
#include <ntstatus.h>

#include <string_view>

#include "platform/exit_names.h"

#include <cstdint>

namespace platform {

// Windows ends no process by a signal. A bash run here reports a tool that its POSIX layer
// saw end "by a signal" (BusyBox maps an access violation to SIGSEGV, Ctrl-C to SIGINT) as
// 128 + n, with the numbers these layers share with Linux. (Their SIGABRT differs: 6 in
// MSYS2 and Cygwin, 22 in BusyBox, which is SIGTTOU in the others; so neither is named.)
std::optional<std::string> signal_name(int signal) {
  switch (signal) {
    case 1: return "SIGHUP";
    case 2: return "SIGINT";
    case 3: return "SIGQUIT";
    case 4: return "SIGILL";
    case 8: return "SIGFPE";
    case 9: return "SIGKILL";
    case 11: return "SIGSEGV";
    case 13: return "SIGPIPE";
    case 14: return "SIGALRM";
    case 15: return "SIGTERM";
    default: return std::nullopt;
  }
}

bool is_signal_number(int number) { return number >= 1 && number <= 64; }

// Severity "error" (the top two bits) is what an unhandled exception, a fail-fast or a
// terminated console (STATUS_CONTROL_C_EXIT) leaves as the exit code; programs do not exit
// with such values on purpose.
bool is_exception_exit_code(std::int32_t exit_code) { return static_cast<std::uint32_t>(exit_code) >= 0xC0000000u; }

std::optional<std::string> exception_code_name(std::uint32_t code) {
  struct Named {
    NTSTATUS code;
    std::string_view name;
  };
#define GOLDEN_STATUS(name) Named{static_cast<NTSTATUS>(name), #name}
  static constexpr Named known[] = {
      GOLDEN_STATUS(STATUS_ACCESS_VIOLATION),        GOLDEN_STATUS(STATUS_IN_PAGE_ERROR),
      GOLDEN_STATUS(STATUS_INVALID_HANDLE),          GOLDEN_STATUS(STATUS_INVALID_PARAMETER),
      GOLDEN_STATUS(STATUS_NO_MEMORY),               GOLDEN_STATUS(STATUS_ILLEGAL_INSTRUCTION),
      GOLDEN_STATUS(STATUS_NONCONTINUABLE_EXCEPTION), GOLDEN_STATUS(STATUS_INVALID_DISPOSITION),
      GOLDEN_STATUS(STATUS_ARRAY_BOUNDS_EXCEEDED),   GOLDEN_STATUS(STATUS_FLOAT_DENORMAL_OPERAND),
      GOLDEN_STATUS(STATUS_FLOAT_DIVIDE_BY_ZERO),    GOLDEN_STATUS(STATUS_FLOAT_INEXACT_RESULT),
      GOLDEN_STATUS(STATUS_FLOAT_INVALID_OPERATION), GOLDEN_STATUS(STATUS_FLOAT_OVERFLOW),
      GOLDEN_STATUS(STATUS_FLOAT_STACK_CHECK),       GOLDEN_STATUS(STATUS_FLOAT_UNDERFLOW),
      GOLDEN_STATUS(STATUS_INTEGER_DIVIDE_BY_ZERO),  GOLDEN_STATUS(STATUS_INTEGER_OVERFLOW),
      GOLDEN_STATUS(STATUS_PRIVILEGED_INSTRUCTION),  GOLDEN_STATUS(STATUS_STACK_OVERFLOW),
      GOLDEN_STATUS(STATUS_DLL_NOT_FOUND),           GOLDEN_STATUS(STATUS_ORDINAL_NOT_FOUND),
      GOLDEN_STATUS(STATUS_ENTRYPOINT_NOT_FOUND),    GOLDEN_STATUS(STATUS_CONTROL_C_EXIT),
      GOLDEN_STATUS(STATUS_DLL_INIT_FAILED),         GOLDEN_STATUS(STATUS_FLOAT_MULTIPLE_FAULTS),
      GOLDEN_STATUS(STATUS_FLOAT_MULTIPLE_TRAPS),    GOLDEN_STATUS(STATUS_HEAP_CORRUPTION),
      GOLDEN_STATUS(STATUS_STACK_BUFFER_OVERRUN),    GOLDEN_STATUS(STATUS_INVALID_CRUNTIME_PARAMETER),
      GOLDEN_STATUS(STATUS_ASSERTION_FAILURE),
  };
#undef GOLDEN_STATUS
  for (const Named& entry : known)
    if (static_cast<std::uint32_t>(entry.code) == code) return std::string(entry.name);
  return std::nullopt;
}

}  // namespace platform
