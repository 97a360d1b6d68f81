/*
 * Checks how a terminal emulator's pipe is told from other pipes, first on bare names and then
 * with real pipes standing in for standard output. The redirection lasts for one inner scope, so
 * each pipe is judged separately.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/windows/handle.h"
#include "platform/windows/terminal_pipe.h"
#include "tests/support/windows/scoped_stdout.h"

namespace platform {
namespace {

// The last component of the name decides: a device path in front is accepted, while `other` after
// a matching component is not. `xmsys` shows that the prefix must match from the component's
// start.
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

// The server is declared first because members are initialised in that order, and OPEN_EXISTING
// needs the pipe to exist already. The pipe is inbound, so the client is the end that can be
// written to, as standard output must be.
struct NamedPipe {
  windows::Handle server;
  windows::Handle client;
  explicit NamedPipe(const std::wstring& name)
      : server(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                  nullptr)),
        client(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~NamedPipe() {
    client.reset();
    server.reset();
  }
};

TEST(StdoutIsTerminal, AnEmulatorsPipeIsATerminalAndAnyOtherPipeIsNot) {
  // The process id keeps test processes running at the same time from claiming the same pipe name.
  const std::wstring unique = std::to_wstring(::GetCurrentProcessId());
  NamedPipe pty(L"\\\\.\\pipe\\msys-1888ae32e00d5" + unique + L"-pty0-to-master");
  ASSERT_TRUE(pty.client);
  NamedPipe plain(L"\\\\.\\pipe\\msys-1888ae32e00d5" + unique + L"-pipe-0x13");
  ASSERT_TRUE(plain.client);
  {
    test_support::ScopedStdout redirect(pty.client.get());
    EXPECT_TRUE(stdout_is_terminal());
    // Being a terminal does not imply console attributes: a pipe has no screen buffer to read them
    // from.
    EXPECT_EQ(console_screen_attributes(), std::nullopt);
  }
  {
    test_support::ScopedStdout redirect(plain.client.get());
    EXPECT_FALSE(stdout_is_terminal());
  }
  HANDLE read_raw = nullptr;
  HANDLE write_raw = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_raw, &write_raw, nullptr, 0));
  windows::Handle read_end(read_raw);
  windows::Handle write_end(write_raw);
  {
    test_support::ScopedStdout redirect(write_end.get());
    EXPECT_FALSE(stdout_is_terminal());
  }
  read_end.reset();
  write_end.reset();
}

}  // namespace
}  // namespace platform
