#include "platform/key_input.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/windows/handle.h"
#include "tests/support/windows/scoped_stdout.h"

namespace platform {
namespace {

using test_support::ScopedStdHandle;

constexpr DWORD line_mode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

DWORD mode_of(HANDLE console) {
  DWORD mode = 0;
  EXPECT_TRUE(::GetConsoleMode(console, &mode));
  return mode;
}

// Puts the press of the key that types `character` into the console's input, as a keyboard would.
void press(HANDLE console, wchar_t character) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  DWORD written = 0;
  ASSERT_TRUE(::WriteConsoleInputW(console, &record, 1, &written));
  ASSERT_EQ(written, 1u);
}

TEST(KeyInputWindows, OnAPipeItStaysInactiveAndReadsNothing) {
  HANDLE read_raw = nullptr;
  HANDLE write_raw = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_raw, &write_raw, nullptr, 0));
  const windows::Handle read_end(read_raw);
  const windows::Handle write_end(write_raw);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(write_end.get(), "a", 1, &written, nullptr));
  const ScopedStdHandle redirect(STD_INPUT_HANDLE, read_end.get());
  KeyInput keys;
  EXPECT_FALSE(keys.active());
  EXPECT_EQ(keys.read_key(), std::nullopt);
  restore_key_input_mode();  // nothing to put back
}

TEST(KeyInputWindows, OnAConsoleKeysArriveOneAtATimeAndTheModeIsPutBack) {
  const bool had_console = ::GetConsoleWindow() != nullptr;
  if (!had_console && !::AllocConsole()) {
    // The cross build runs this test once more on a pseudo-terminal, where Wine has a console.
    if (::GetEnvironmentVariableW(L"GOLDEN_REQUIRE_CONSOLE", nullptr, 0) > 0) FAIL() << "no console";
    GTEST_SKIP() << "no console can be created here";
  }
  const windows::Handle console(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                              nullptr));
  ASSERT_TRUE(console);
  ASSERT_TRUE(::SetConsoleMode(console.get(), line_mode));
  ASSERT_TRUE(::FlushConsoleInputBuffer(console.get()));
  {
    const ScopedStdHandle redirect(STD_INPUT_HANDLE, console.get());
    {
      KeyInput keys;
      ASSERT_TRUE(keys.active());
      EXPECT_EQ(mode_of(console.get()) & line_mode, 0u);
      // No Enter needed; Ctrl-C is a key; a key outside ASCII is one byte of 0x80 or more.
      for (const wchar_t key : {L'a', L'\x03', L'\r', L'\x00e9'}) press(console.get(), key);
      EXPECT_EQ(keys.read_key(), 'a');
      EXPECT_EQ(keys.read_key(), '\x03');
      EXPECT_EQ(keys.read_key(), '\r');
      EXPECT_EQ(keys.read_key(), '\x80');
    }
    EXPECT_EQ(mode_of(console.get()), line_mode);

    // A termination request's clean-up puts the mode back, once: the owner then leaves alone
    // what was set since.
    {
      KeyInput keys;
      ASSERT_TRUE(keys.active());
      restore_key_input_mode();
      EXPECT_EQ(mode_of(console.get()), line_mode);
      ASSERT_TRUE(::SetConsoleMode(console.get(), ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
    }
    EXPECT_EQ(mode_of(console.get()), static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT));
  }
  if (!had_console) ::FreeConsole();
}

}  // namespace
}  // namespace platform
