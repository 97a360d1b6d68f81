// The console kind of terminal on a Windows console, and on a pipe in a child process.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <variant>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/windows/handle.h"
#include "tests/support/windows/scoped_stdout.h"
#include "runner/console/byte_sink.h"
#include "runner/console/console_terminal.h"

namespace runner {
namespace {

TEST(ConsoleAttributeTerminalWindows, OnAPipeOnlyTheTextArrives) {
  auto result = platform::run_process({PROCESS_PROBE_PATH, {"colour"}, {{"TERM", "dumb"}}});
  ASSERT_TRUE(std::holds_alternative<platform::ProcessExit>(result));
  const platform::ProcessExit& exit = std::get<platform::ProcessExit>(result);
  EXPECT_EQ(exit.exit_code, 0);
  EXPECT_EQ(exit.out.view(), "ok!");
}

// The console's attribute word while the console kind colours a word, and after.
TEST(ConsoleAttributeTerminalWindows, OnAConsoleSetsThePartsAttributesAndRestoresTheDefaults) {
  const bool had_console = ::GetConsoleWindow() != nullptr;
  if (!had_console && !::AllocConsole()) {
    // The cross build runs this test once more on a pseudo-terminal, where Wine has a console.
    if (::GetEnvironmentVariableW(L"GOLDEN_REQUIRE_CONSOLE", nullptr, 0) > 0) FAIL() << "no console";
    GTEST_SKIP() << "no console can be created here";
  }
  platform::windows::Handle console(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                 nullptr));
  ASSERT_TRUE(console);
  const WORD defaults = 0x1E;  // yellow on blue
  ASSERT_TRUE(::SetConsoleTextAttribute(console.get(), defaults));
  {
    platform::test_support::ScopedStdout redirect(console.get());
    EXPECT_TRUE(platform::stdout_is_terminal());
    EXPECT_EQ(platform::console_screen_attributes(), defaults);
    FdSink sink(2);  // where the bytes go does not matter here
    ConsoleAttributeTerminal terminal(sink);
    const auto attributes = [&] {
      CONSOLE_SCREEN_BUFFER_INFO info;
      EXPECT_TRUE(::GetConsoleScreenBufferInfo(console.get(), &info));
      return info.wAttributes;
    };
    // setaf order to console bits: red 1 -> 4, green 2 -> 2, yellow 3 -> 6, cyan 6 -> 3,
    // bright colours add the intensity bit; the default background stays.
    const struct {
      std::uint32_t colour;
      WORD bits;
    } cases[] = {{1, 0x14}, {2, 0x12}, {3, 0x16}, {6, 0x13}, {9, 0x1C}, {14, 0x1B}};
    for (const auto& c : cases) {
      const auto set = terminal.set_foreground(c.colour);
      ASSERT_TRUE(set.ok() && set.value());
      EXPECT_EQ(attributes(), c.bits) << c.colour;
      const auto reset = terminal.reset_attributes();
      ASSERT_TRUE(reset.ok() && reset.value());
      EXPECT_EQ(attributes(), defaults);
    }
  }
  ::SetConsoleTextAttribute(console.get(), 0x07);
  console.reset();
  if (!had_console) ::FreeConsole();
}

}  // namespace
}  // namespace runner
