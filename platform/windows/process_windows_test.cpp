/*
 * Starts real helper programs through run_process and compares exit code, captured output and
 * elapsed time with what each case expects. The helper at PROCESS_PROBE_PATH takes a mode as its
 * first argument, such as "args", "env" or "exit", and its output shows what reached the child.
 * Cases that expect a start go through run_ok, directly or by way of probe; cases that expect a
 * start failure call run_process themselves and look for a SystemError. The timed cases rely on
 * wide gaps between durations, so a changed sleep or limit needs its bounds worked out again.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/temp_dir.h"
#include "tests/support/windows/process_state.h"

namespace platform {
namespace {

using ::test_support::ends_soon;

// A failed start is recorded without ending the test, because gtest's fatal assertions cannot be
// used in a function that returns a value. The caller then goes on with a default ProcessExit, so
// its own expectations may fail as well.
ProcessExit run_ok(ProcessRequest request) {
  auto result = run_process(request);
  if (auto* error = std::get_if<SystemError>(&result)) {
    ADD_FAILURE() << request.program << " did not start: " << error->describe();
    return {};
  }
  return std::get<ProcessExit>(std::move(result));
}

ProcessExit probe(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
  return run_ok({PROCESS_PROBE_PATH, std::move(args), std::move(env)});
}

// Ends each argument with a NUL, which no argument can contain, so empty arguments and ones with
// spaces or newlines stay distinct: {"a", ""} gives "a\0\0". The NUL is added as a char; as a
// string literal it would append nothing.
std::string nul_joined(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& arg : args) joined += arg + '\0';
  return joined;
}

TEST(RunProcessWindows, HostileArgumentsArriveUnchangedThroughBothParsers) {
  const std::vector<std::string> args = {
      "plain",       "",         "two words",      "tab\there",     "\"",           "\"quoted\"",
      "a\\b",        "trail\\",  "trail two\\\\",  "\\\"",          "back\\\\\"q",  "\\\\server\\share\\",
      " ",           "a\"b c",   "new\nline",      "caf\xc3\xa9 \xe2\x9c\x93", "%PATH%", "^&|<>",
      "\\",          "\"\"",     "\\\\\"\\\\",     "end\\ ",
  };
  std::vector<std::string> request{"args"};
  request.insert(request.end(), args.begin(), args.end());
  const ProcessExit exit = probe(request);
  EXPECT_EQ(exit.exit_code, 0);
  const std::string expected = nul_joined(args);
  // The probe prints the whole list twice with a newline between, so a difference in either copy
  // fails the comparison.
  EXPECT_EQ(exit.out.view(), expected + "\n" + expected);
}

TEST(RunProcessWindows, OverridesSitOnTopOfTheInheritedEnvironment) {
  // Names compare without regard to case; the last override wins; the rest is inherited.
  const ProcessExit exit = probe({"env", "GOLDEN_PROBE", "HOME", "home", "SystemRoot", "GOLDEN_UNSET_PROBE", "UTF"},
                                 {{"HOME", "C:\\first"},
                                  {"GOLDEN_PROBE", "a b"},
                                  {"home", "C:\\sandbox home"},
                                  {"UTF", "caf\xc3\xa9 \xe2\x9c\x93"}});
  // HOME is given twice in different case, and both lookups must yield the later value,
  // "C:\sandbox home".
  EXPECT_EQ(exit.exit_code, 0);
  char root[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableA("SystemRoot", root, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(exit.out.view(), "a b\nC:\\sandbox home\nC:\\sandbox home\n" + std::string(root, length) +
                                 "\n<absent>\ncaf\xc3\xa9 \xe2\x9c\x93\n");
}

TEST(RunProcessWindows, ExitCodesArriveAsSignedThirtyTwoBitValues) {
  const struct {
    std::string arg;
    // 256 and 70000 would arrive as 0 and 112 if only the low eight bits survived. 3221225477 is
    // 0xC0000005, which reads as -1073741819 when signed.
    int code;
  } cases[] = {{"0", 0}, {"3", 3}, {"256", 256}, {"70000", 70000}, {"-1", -1},
               {"-2147483648", INT_MIN}, {"3221225477", static_cast<int>(0xC0000005u)}};
  for (const auto& c : cases) {
    const ProcessExit exit = probe({"exit", c.arg});
    EXPECT_EQ(exit.exit_code, c.code) << c.arg;
    EXPECT_EQ(exit.signal, 0);
  }
}

TEST(RunProcessWindows, StandardInputIsAnAlreadyClosedPipe) {
  const ProcessExit exit = probe({"stdin"});
  EXPECT_EQ(exit.exit_code, 0);
  EXPECT_EQ(exit.out.view(), "eof after 0 bytes\n");
}

TEST(RunProcessWindows, ABareNameIsFoundOnTheChildsSearchPathWithExeAdded) {
  std::string directory = PROCESS_PROBE_PATH;
  const std::string name = directory.substr(directory.find_last_of("/\\") + 1);
  directory.resize(directory.find_last_of("/\\"));
  ASSERT_EQ(name, "process_probe.exe");
  // The name has no extension and the first folder of the overriding Path is no match, so the
  // lookup must go on to the second. Exit code 7 proves that the probe itself ran.
  const ProcessExit exit = run_ok({"process_probe", {"exit", "7"}, {{"Path", "C:\\nowhere;" + directory}}});
  EXPECT_EQ(exit.exit_code, 7);
}

TEST(RunProcessWindows, StartFailuresAreSystemErrorsNotExitCodes) {
  std::string directory = PROCESS_PROBE_PATH;
  directory.resize(directory.find_last_of("/\\"));
  const struct {
    std::string program;
    std::string kind;
  } cases[] = {
      {directory + "\\missing.exe", "NotFound"},
      {"", "NotFound"},
      {"golden-no-such-program-on-path", "NotFound"},
      {directory, "PermissionDenied"},
  };
  for (const auto& c : cases) {
    auto result = run_process({c.program, {"arg"}, {}});
    auto* error = std::get_if<SystemError>(&result);
    // Fatal, because the lines below dereference error.
    ASSERT_NE(error, nullptr) << "'" << c.program << "' started";
    EXPECT_EQ(error->kind(), c.kind) << c.program << ": " << error->describe();
    // rfind with position 0 can match only at the start, so this is a prefix test: for code 2 and
    // kind NotFound the text must begin with "NotFound (os error 2): ".
    EXPECT_EQ(error->describe().rfind(c.kind + " (os error " + std::to_string(error->code) + "): ", 0), 0u)
        << error->describe();
  }
}

TEST(RunProcessWindows, DrainsLargeInterleavedOutputsWithoutDeadlock) {
  // 16 MiB, or 16777216 bytes, for each stream. A parent that read one pipe to its end before the
  // other would leave the writer blocked on the full one.
  constexpr std::size_t size = std::size_t{16} << 20;
  const ProcessExit exit = run_ok({FLOOD_WRITER_PATH, {std::to_string(size), std::to_string(size)}, {}});
  EXPECT_EQ(exit.exit_code, 0);
  EXPECT_EQ(exit.out.size(), size);
  EXPECT_EQ(exit.err.size(), size);
  EXPECT_EQ(exit.out.view().find_first_not_of('x'), std::string_view::npos);
}

TEST(RunProcessWindows, WhatTheToolLeavesRunningEndsWithIt) {
  // The grandchild holds the tool's output pipes and would sleep for a minute: ending the
  // tool's job ends it, so the run neither waits for it nor leaves it behind.
  const DWORD started = ::GetTickCount();
  const ProcessExit exit = probe({"grandchild"});
  // Unsigned subtraction stays right when the 32-bit tick count wraps: from 0xFFFFFF00 to 0x100 is
  // 0x200, or 512 ms.
  EXPECT_LT(::GetTickCount() - started, 30000u);
  EXPECT_EQ(exit.exit_code, 0);
  const DWORD pid = static_cast<DWORD>(std::stoul(exit.out.to_string()));
  EXPECT_TRUE(ends_soon(pid)) << pid;
}

TEST(RunProcessWindows, ATimeLimitEndsTheToolAndWhatItStartedAndKeepsTheOutput) {
  auto scratch = TempDir::create();
  ASSERT_TRUE(std::holds_alternative<TempDir>(scratch));
  const std::string ids = std::get<TempDir>(scratch).path() + "\\ids";
  ProcessRequest request{PROCESS_PROBE_PATH, {"tree", ids}, {}};
  request.time_limit = std::chrono::milliseconds(1500);
  const ULONGLONG started = ::GetTickCount64();
  const ProcessExit exit = run_ok(request);
  const ULONGLONG took = ::GetTickCount64() - started;
  EXPECT_TRUE(exit.timed_out);
  // The tick count moves in steps of about 10 to 16 ms, so a 1500 ms limit can measure slightly
  // short.
  EXPECT_GE(took, 1400u);
  EXPECT_LT(took, 30000u);  // the tool would sleep for a minute
  EXPECT_EQ(exit.out.view(), "started\n");
  std::string text;
  ASSERT_FALSE(read_whole_file(ids, text));
  // The process id wanted is the number after the first space: "1200 3400" gives 3400.
  const DWORD grandchild = static_cast<DWORD>(std::stoul(text.substr(text.find(' ') + 1)));
  EXPECT_TRUE(ends_soon(grandchild)) << grandchild;
}

TEST(RunProcessWindows, AToolThatEndsInTimeIsNotTimedOut) {
  ProcessRequest request{PROCESS_PROBE_PATH, {"exit", "7"}, {}};
  request.time_limit = std::chrono::seconds(20);
  const ProcessExit exit = run_ok(request);
  EXPECT_FALSE(exit.timed_out);
  EXPECT_EQ(exit.exit_code, 7);
}

TEST(RunProcessWindows, AConcurrentChildNeverInheritsAnotherRunsPipes) {
  // A slow child starts while a quicker run is under way. Had it inherited the quicker run's
  // output pipes, that run would only see their end when the slow child exits.
  ULONGLONG quick_ms = 0;
  ProcessExit quick;
  // The thread writes quick and quick_ms, and they are read only after join, so no lock is needed.
  std::thread running([&] {
    const ULONGLONG started = ::GetTickCount64();
    quick = probe({"sleep", "600"});
    quick_ms = ::GetTickCount64() - started;
  });
  ::Sleep(200);
  const ProcessExit slow = probe({"sleep", "4000"});
  running.join();
  EXPECT_EQ(quick.exit_code, 0);
  EXPECT_EQ(slow.exit_code, 0);
  // Alone, the quick run takes about 600 ms. Held up by the slow child, which starts near 200 ms
  // and sleeps 4000, it would take about 4200.
  EXPECT_LT(quick_ms, 3000u);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(RunProcessWindows, StandardInputWorkingDirectoryAndDroppedVariables) {
  ProcessRequest fed{PROCESS_PROBE_PATH, {"stdin"}, {}};
  fed.stdin_bytes = std::string(std::size_t{3} << 20, 'x');  // more than the pipe holds
  EXPECT_EQ(run_ok(fed).out.to_string(), "eof after 3145728 bytes\n");

  ProcessRequest dropped{PROCESS_PROBE_PATH, {"env", "GOLDEN_DROPPED", "GOLDEN_KEPT"}, {{"GOLDEN_KEPT", "k"}}};
  ::SetEnvironmentVariableW(L"GOLDEN_DROPPED", L"d");
  // The variable is set in this process first, so without the removal the child would inherit it
  // and print "d" instead of "<absent>".
  dropped.env_remove = {"golden_dropped"};  // names compare without regard to case
  EXPECT_EQ(run_ok(dropped).out.to_string(), "<absent>\nk\n");
  ::SetEnvironmentVariableW(L"GOLDEN_DROPPED", nullptr);

  // A tool that reads none of a large input still ends its run.
  ProcessRequest unread{PROCESS_PROBE_PATH, {"exit", "3"}, {}};
  unread.stdin_bytes = std::string(std::size_t{8} << 20, 'x');
  EXPECT_EQ(run_ok(unread).exit_code, 3);

  ProcessRequest elsewhere{PROCESS_PROBE_PATH, {"exit", "0"}, {}};
  elsewhere.working_directory = "C:\\no such folder here";
  // The probe would exit with 0 if it ran, so a missing folder must stop the start itself.
  EXPECT_TRUE(std::holds_alternative<SystemError>(run_process(elsewhere)));
}

TEST(RunProcessWindows, TheSearchPathIsLookedUpAsRunProcessDoes) {
  EXPECT_TRUE(found_on_search_path("cmd"));
  EXPECT_FALSE(found_on_search_path("golden-no-such-program-on-path"));
  EXPECT_FALSE(found_on_search_path(""));
}

}  // namespace
}  // namespace platform
