#include <gtest/gtest.h>
#include <windows.h>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/windows/terminal_pipe.h"
#include "runner/console/byte_sink.h"
#include "runner/console/console_terminal.h"

namespace platform {
namespace {

/// Points the process's standard output handle elsewhere for the lifetime of the object.
class ScopedStdout {
 public:
  explicit ScopedStdout(HANDLE handle) : previous_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~ScopedStdout() { ::SetStdHandle(STD_OUTPUT_HANDLE, previous_); }

 private:
  HANDLE previous_;
};

TEST(TerminalPipeName, MsysAndCygwinPseudoTerminalsOnly) {
  const struct {
    const wchar_t* name;
    bool terminal;
  } cases[] = {
      {L"\\msys-1888ae32e00d56aa-pty0-to-master", true},
      {L"\\cygwin-e022582115c10879-pty3-from-master", true},
      {L"\\Device\\NamedPipe\\msys-1888ae32e00d56aa-pty0-to-master", true},
      {L"msys-x-pty", true},
      {L"\\msys-1888ae32e00d56aa-pipe-0x13", false},
      {L"\\cygwin-pty0", true},
      {L"\\cygwin-1234-pipe", false},
      {L"\\xmsys-1-pty0", false},
      {L"\\msys-1-pty0\\other", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(windows::is_terminal_pipe_name(c.name), c.terminal) << c.name;
}

struct NamedPipe {
  HANDLE server = INVALID_HANDLE_VALUE;
  HANDLE client = INVALID_HANDLE_VALUE;
  explicit NamedPipe(const std::wstring& name) {
    server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                nullptr);
    client = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~NamedPipe() {
    if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
    if (server != INVALID_HANDLE_VALUE) ::CloseHandle(server);
  }
};

TEST(StdoutIsTerminal, AnEmulatorsPipeIsATerminalAndAnyOtherPipeIsNot) {
  const std::wstring unique = std::to_wstring(::GetCurrentProcessId());
  NamedPipe pty(L"\\\\.\\pipe\\msys-1888ae32e00d5" + unique + L"-pty0-to-master");
  ASSERT_NE(pty.client, INVALID_HANDLE_VALUE);
  NamedPipe plain(L"\\\\.\\pipe\\msys-1888ae32e00d5" + unique + L"-pipe-0x13");
  ASSERT_NE(plain.client, INVALID_HANDLE_VALUE);
  {
    ScopedStdout redirect(pty.client);
    EXPECT_TRUE(stdout_is_terminal());
    EXPECT_EQ(console_screen_attributes(), std::nullopt);
  }
  {
    ScopedStdout redirect(plain.client);
    EXPECT_FALSE(stdout_is_terminal());
  }
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  {
    ScopedStdout redirect(write_end);
    EXPECT_FALSE(stdout_is_terminal());
  }
  ::CloseHandle(read_end);
  ::CloseHandle(write_end);
}

TEST(ConsoleAttributeTerminalWindows, OnAPipeOnlyTheTextArrives) {
  auto result = run_process({PROCESS_PROBE_PATH, {"colour"}, {{"TERM", "dumb"}}});
  ASSERT_TRUE(std::holds_alternative<ProcessExit>(result));
  const ProcessExit& exit = std::get<ProcessExit>(result);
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
  const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  const WORD defaults = 0x1E;  // yellow on blue
  ASSERT_TRUE(::SetConsoleTextAttribute(console, defaults));
  {
    ScopedStdout redirect(console);
    EXPECT_TRUE(stdout_is_terminal());
    EXPECT_EQ(console_screen_attributes(), defaults);
    runner::FdSink sink(2);  // where the bytes go does not matter here
    runner::ConsoleAttributeTerminal terminal(sink);
    const auto attributes = [&] {
      CONSOLE_SCREEN_BUFFER_INFO info;
      EXPECT_TRUE(::GetConsoleScreenBufferInfo(console, &info));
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
  ::SetConsoleTextAttribute(console, 0x07);
  ::CloseHandle(console);
  if (!had_console) ::FreeConsole();
}

}  // namespace
}  // namespace platform
