// Windows has no signals: Ctrl-C, Ctrl-Break and the closing of the console reach the process
// as console control events, which the system hands to the handler on a thread it starts for
// the purpose. That thread may lock and allocate, so the clean-up runs there directly.

#include <windows.h>

#include <atomic>

#include "platform/termination.h"

namespace platform {
namespace {

std::atomic<void (*)()> request_handler{nullptr};
std::atomic<bool> requested{false};

BOOL WINAPI on_control_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: break;
    default: return FALSE;  // logoff and shutdown reach services only
  }
  // The first request cleans up; a second one while it runs waits for it to end the process.
  if (requested.exchange(true)) {
    ::Sleep(INFINITE);
  }
  if (void (*handler)() = request_handler.load()) handler();
  // The status with which a console program ends on Ctrl-C by default, so that the caller
  // (cmd, PowerShell, a build tool) sees an interrupted program, as a shell sees SIGINT on POSIX.
  // Ended at once, like a signal's default action: workers may still run, and nothing may run
  // static destructors or DLL detach code under them.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

}  // namespace

// Writing to a pipe whose reader has gone already fails with ERROR_NO_DATA (EPIPE through the
// C runtime) on Windows; nothing ends the process for it, so there is nothing to change.
void ignore_broken_pipe() noexcept {}

bool watch_termination_requests(void (*on_request)()) noexcept {
  request_handler.store(on_request);
  // A process started with Ctrl-C ignored (CREATE_NEW_PROCESS_GROUP, or its parent's
  // SetConsoleCtrlHandler(nullptr, TRUE)) keeps ignoring it: the system does not call handlers
  // for CTRL_C_EVENT then, as with a signal set to be ignored on POSIX.
  return ::SetConsoleCtrlHandler(on_control_event, TRUE) != 0;
}

}  // namespace platform
