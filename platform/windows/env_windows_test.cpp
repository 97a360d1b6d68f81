/*
 * Checks environment reading, thread identity and naming, and backtraces against the Windows API.
 * The environment tests set real process variables through a scoped object that puts the old value
 * back, so they leave the environment as they found it.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/backtrace.h"
#include "platform/env.h"
#include "platform/threads.h"

namespace platform {
namespace {

/// Sets a variable in UTF-16 (nullptr: removes it) for the lifetime of the object.
class ScopedWideVariable {
 public:
  ScopedWideVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    // Large enough for the longest value Windows allows, terminator included, so one read is
    // enough.
    wchar_t old[32768];
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(name, old, 32768);
    // A size of 0 without the not-found error means the variable was set but empty. It is then
    // restored as empty rather than removed.
    if (size > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) previous_ = std::wstring(old, size);
    ::SetEnvironmentVariableW(name, value);
  }
  ~ScopedWideVariable() { ::SetEnvironmentVariableW(name_, previous_ ? previous_->c_str() : nullptr); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const wchar_t* name_;
  std::optional<std::wstring> previous_;
};

TEST(EnvWindows, TellsAbsentEmptyTextAndNotUnicodeApart) {
  {
    ScopedWideVariable absent(L"GOLDEN_ENV_PROBE", nullptr);
    EXPECT_EQ(read_env("GOLDEN_ENV_PROBE").state, EnvValue::State::absent);
    EXPECT_EQ(env_text("GOLDEN_ENV_PROBE"), std::nullopt);
  }
  {
    ScopedWideVariable empty(L"GOLDEN_ENV_PROBE", L"");
    const EnvValue value = read_env("GOLDEN_ENV_PROBE");
    EXPECT_EQ(value.state, EnvValue::State::present);
    EXPECT_EQ(value.value, "");
  }
  {
    ScopedWideVariable text(L"GOLDEN_ENV_PROBE", L"caf\u00e9 \u2713 \U0001F600");
    // Read back under a lower-case name, since Windows ignores case in variable names. The last
    // character is a surrogate pair in UTF-16 and must become one four-byte UTF-8 sequence.
    EXPECT_EQ(env_text("golden_env_probe"), "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80");
  }
  {
    // An unpaired surrogate: not Unicode, shown with a replacement character.
    ScopedWideVariable broken(L"GOLDEN_ENV_PROBE", L"a\xD800z");
    const EnvValue value = read_env("GOLDEN_ENV_PROBE");
    EXPECT_EQ(value.state, EnvValue::State::not_unicode);
    EXPECT_EQ(value.value, "a\xef\xbf\xbdz");
    EXPECT_EQ(env_text("GOLDEN_ENV_PROBE"), std::nullopt);
  }
  {
    // Longer than the 256 units read_env first makes room for, so the value is found only by
    // growing the buffer and asking again.
    const std::wstring long_value(5000, L'x');
    ScopedWideVariable big(L"GOLDEN_ENV_PROBE", long_value.c_str());
    EXPECT_EQ(env_text("GOLDEN_ENV_PROBE"), std::string(5000, 'x'));
  }
}

TEST(EnvWindows, APathVariableThatIsNotUnicodeNamesNoPath) {
  // 0xD800 is a high surrogate and the `x` after it is no low one, which leaves it unpaired. The
  // closing 0 ends the string.
  const wchar_t unpaired[] = {L'C', L':', L'\\', 0xD800, L'x', 0};
  const struct {
    const wchar_t* value;
    EnvPath::State state;
    // Empty for both the absent and the unrepresentable case, so only the state tells those two
    // apart.
    std::string path;
  } cases[] = {
      {nullptr, EnvPath::State::absent, ""},
      {L"C:\\tools\\zix.exe", EnvPath::State::path, "C:\\tools\\zix.exe"},
      {L"C:\\caf\u00e9", EnvPath::State::path, "C:\\caf\xc3\xa9"},
      {unpaired, EnvPath::State::unrepresentable, ""},
  };
  for (const auto& c : cases) {
    ScopedWideVariable variable(L"GOLDEN_ENV_PATH_PROBE", c.value);
    const EnvPath read = read_env_path("GOLDEN_ENV_PATH_PROBE");
    EXPECT_EQ(read.state, c.state) << c.path;
    EXPECT_EQ(read.path, c.path);
  }
}

TEST(EnvWindows, HomeIsTheUserProfile) {
  ScopedWideVariable profile(L"USERPROFILE", L"C:\\Users\\golden \u2713");
  EXPECT_EQ(home_directory(), "C:\\Users\\golden \xe2\x9c\x93");
  // Saves the value set by `profile` and, being destroyed first, puts it back before `profile`
  // restores the original. With no profile set, the home is the drive followed by the path: "D:"
  // and "\home" give "D:\home".
  ScopedWideVariable no_profile(L"USERPROFILE", nullptr);
  ScopedWideVariable drive(L"HOMEDRIVE", L"D:");
  ScopedWideVariable path(L"HOMEPATH", L"\\home");
  EXPECT_EQ(home_directory(), "D:\\home");
}

TEST(ThreadsWindows, IdentifiesNamesAndCounts) {
  EXPECT_EQ(current_os_thread_id(), ::GetCurrentThreadId());
  const auto processors = available_processors();
  ASSERT_TRUE(processors.has_value());
  EXPECT_GE(*processors, 1u);

  using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time because older Windows versions lack this function; the test is then
  // skipped from here on, after the id and processor checks have run.
  const auto get_description = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get_description == nullptr) GTEST_SKIP() << "this system has no thread descriptions";
  set_os_thread_name("golden_setup \xe2\x9c\x93");
  // The call allocates this string, and the caller must free it with LocalFree.
  PWSTR description = nullptr;
  ASSERT_TRUE(SUCCEEDED(get_description(::GetCurrentThread(), &description)));
  EXPECT_EQ(std::wstring(description), L"golden_setup \u2713");
  ::LocalFree(description);
}

TEST(BacktraceWindows, NamesModuleAndOffsetOfEveryFrame) {
  const std::string trace = capture_backtrace(true);
  // rfind from position 0 can match only at the start, so this tests for a prefix.
  ASSERT_EQ(trace.rfind("stack backtrace:\n  0: ", 0), 0u) << trace;
  EXPECT_NE(trace.find(".exe+0x"), std::string::npos) << trace;
  const std::string short_trace = capture_backtrace(false);
  // Counts lines: the short form must have fewer than the full one.
  EXPECT_LT(std::count(short_trace.begin(), short_trace.end(), '\n'), std::count(trace.begin(), trace.end(), '\n'));
}

}  // namespace
}  // namespace platform
