#include "platform/termination.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/fd_io.h"

namespace platform {
namespace {

// Every process on the console receives the event, this one too: it is only the child's.
BOOL WINAPI swallow(DWORD) { return TRUE; }

void report_request() { (void)write_all(stderr_fd, "cleaned up on the request\n"); }

// Exits only through the request: the handler cleans up, then the process ends as Ctrl-C ends it.
[[noreturn]] void request_termination(DWORD event) {
  if (!watch_termination_requests(report_request)) std::_Exit(2);
  if (!::GenerateConsoleCtrlEvent(event, 0)) std::_Exit(3);
  ::Sleep(30000);
  std::_Exit(4);
}

TEST(TerminationWindows, OnAConsoleCtrlCCleansUpAndEndsAsCtrlCDoes) {
  const bool had_console = ::GetConsoleWindow() != nullptr;
  if (!had_console && !::AllocConsole()) {
    // The cross build runs this test once more on a pseudo-terminal, where Wine has a console.
    if (::GetEnvironmentVariableW(L"GOLDEN_REQUIRE_CONSOLE", nullptr, 0) > 0) FAIL() << "no console";
    GTEST_SKIP() << "no console can be created here";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(::SetConsoleCtrlHandler(swallow, TRUE));
  // Ctrl-Break and console close take the same way; Wine cannot send Ctrl-Break to a console's
  // processes (group 0), so only Ctrl-C is sent here.
  EXPECT_EXIT(request_termination(CTRL_C_EVENT), ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)),
              "^cleaned up on the request\n$");
  ::SetConsoleCtrlHandler(swallow, FALSE);
  if (!had_console) ::FreeConsole();
}

}  // namespace
}  // namespace platform
