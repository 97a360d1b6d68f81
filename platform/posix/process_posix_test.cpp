#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "platform/posix/fd.h"
#include "platform/process.h"
#include "platform/temp_dir.h"
#include "tests/support/lines.h"
#include "tests/support/posix/process_state.h"

namespace platform {
namespace {

using platform::testing::ends_soon;
using platform::testing::is_running;

ProcessExit run_ok(ProcessRequest request) {
  auto result = run_process(request);
  if (auto* error = std::get_if<SystemError>(&result)) {
    ADD_FAILURE() << request.program << " did not start: " << error->describe();
    return {};
  }
  return std::get<ProcessExit>(std::move(result));
}

ProcessExit bash(const std::string& script, std::vector<std::pair<std::string, std::string>> env = {}) {
  return run_ok({"bash", {"-c", script}, std::move(env)});
}

TEST(RunProcess, CapturesBothStreamsAndTheExitCodeSeparately) {
  const ProcessExit exit = bash("printf 'out\\n'; printf 'e\\0rr' >&2; printf more; exit 3");
  EXPECT_EQ(exit.exit_code, 3);
  EXPECT_EQ(exit.signal, 0);
  EXPECT_EQ(exit.out.view(), "out\nmore");
  EXPECT_EQ(exit.err.view(), std::string("e\0rr", 4));
}

TEST(RunProcess, StandardInputIsAnAlreadyClosedPipe) {
  const ProcessExit exit =
      bash("if read -r line; then echo got; else echo eof; fi; readlink /proc/self/fd/0");
  EXPECT_EQ(exit.exit_code, 0);
  EXPECT_EQ(exit.out.view().substr(0, 9), "eof\npipe:") << exit.out.view();
}

TEST(RunProcess, OverridesSitOnTopOfTheInheritedEnvironment) {
  // PATH is inherited untouched; HOME is replaced, not duplicated; the last override wins.
  const ProcessExit exit =
      bash("printf '%s|%s|' \"$HOME\" \"$GOLDEN_PROBE\"; env | grep -c '^HOME='; test -n \"$PATH\"",
           {{"HOME", "/first"}, {"GOLDEN_PROBE", "a b"}, {"HOME", "/sandbox home"}});
  EXPECT_EQ(exit.exit_code, 0);
  EXPECT_EQ(exit.out.view(), "/sandbox home|a b|1\n");
}

TEST(RunProcess, AChildKilledByASignalHasNoExitCode) {
  const ProcessExit exit = bash("printf partial; kill -9 $$");
  EXPECT_FALSE(exit.exit_code.has_value());
  EXPECT_EQ(exit.signal, SIGKILL);
  EXPECT_EQ(exit.out.view(), "partial");
}

TEST(RunProcess, TheChildStartsWithDefaultSigpipeEvenWhenTheCallerIgnoresIt) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
  // `yes` dies of SIGPIPE (status 141) when head stops reading; with SIGPIPE ignored it would
  // see EPIPE and exit 1 instead.
  const ProcessExit exit = bash("yes | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}");
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(exit.out.view(), "141\n");
}

TEST(RunProcess, StartFailuresAreSystemErrorsNotExitCodes) {
  auto dir = TempDir::create();
  ASSERT_TRUE(std::holds_alternative<TempDir>(dir));
  const std::string base = std::get<TempDir>(dir).path();
  ASSERT_FALSE(write_whole_file(base + "/not-executable", "#!/bin/sh\necho hi\n"));
  struct Case {
    std::string program;
    int code;
    std::string diagnostic;
  } const cases[] = {
      {base + "/missing", ENOENT, "NotFound (os error 2): No such file or directory"},
      {"", ENOENT, "NotFound (os error 2): No such file or directory"},
      {"golden-no-such-program-on-path", ENOENT, "NotFound (os error 2): No such file or directory"},
      {base + "/not-executable", EACCES, "PermissionDenied (os error 13): Permission denied"},
      {base, EACCES, "PermissionDenied (os error 13): Permission denied"},
  };
  for (const Case& c : cases) {
    auto result = run_process({c.program, {"arg"}, {}});
    auto* error = std::get_if<SystemError>(&result);
    ASSERT_NE(error, nullptr) << "'" << c.program << "' started";
    EXPECT_EQ(error->code, c.code) << c.program;
    EXPECT_EQ(error->describe(), c.diagnostic) << c.program;
  }
}

TEST(RunProcess, DrainsLargeInterleavedOutputsWithoutDeadlock) {
  // The writer alternates 64 KiB chunks between the streams: reading one stream to its end
  // before the other would leave it blocked on a full pipe.
  constexpr std::size_t size = std::size_t{256} << 20;
  const ProcessExit exit = run_ok({FLOOD_WRITER_PATH, {std::to_string(size), std::to_string(size)}, {}});
  EXPECT_EQ(exit.exit_code, 0);
  EXPECT_EQ(exit.out.size(), size);
  EXPECT_EQ(exit.err.size(), size);
  EXPECT_EQ(exit.out.view().find_first_not_of('x'), std::string_view::npos);
}

TEST(RunProcess, OneOutputClosingEarlyDoesNotStopTheOther) {
  const ProcessExit exit = bash("exec 1>&-; sleep 0.1; printf late >&2");
  EXPECT_EQ(exit.out.view(), "");
  EXPECT_EQ(exit.err.view(), "late");
}

using ::test_support::lines_of;

TEST(RunProcess, AConcurrentChildNeverInheritsAnotherRunsPipes) {
  auto dir = TempDir::create();
  ASSERT_TRUE(std::holds_alternative<TempDir>(dir));
  const std::string base = std::get<TempDir>(dir).path();
  // The first child reports its own pipes, then stays alive until released, so its pipes
  // stay open in this process while the second child starts.
  ProcessExit holder;
  std::thread holding([&] {
    holder = bash("readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 > '" + base + "/pipes'; touch '" +
                  base + "/started'; while [ ! -e '" + base + "/release' ]; do sleep 0.01; done");
  });
  while (!path_exists(base + "/started")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const ProcessExit other = bash("for fd in /proc/$$/fd/*; do readlink \"$fd\"; done");
  ASSERT_FALSE(write_whole_file(base + "/release", ""));
  holding.join();

  std::string held;
  ASSERT_FALSE(read_whole_file(base + "/pipes", held));
  const std::vector<std::string> held_pipes = lines_of(held);
  ASSERT_EQ(held_pipes.size(), 3u);
  const std::vector<std::string> seen = lines_of(other.out.to_string());
  ASSERT_GE(seen.size(), 3u);
  for (const std::string& pipe : held_pipes) {
    EXPECT_EQ(pipe.rfind("pipe:", 0), 0u) << pipe;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), pipe), 0) << pipe << " leaked into\n" << other.out.view();
  }
}

TEST(RunProcess, AnExpiredTimeLimitEndsTheChildWithItsChildrenAndKeepsTheOutput) {
  struct Case {
    const char* name;
    const char* script;
  };
  // The child starts a grandchild, reports its id, and sleeps: with its outputs open, or
  // after closing them so that only the wait can notice the time; or it writes without pause,
  // so that output is ready whenever the time runs out.
  const Case cases[] = {
      {"outputs open", "sleep 1000 & echo $!; printf 'so far' >&2; sleep 1000"},
      {"writing without pause", "sleep 1000 & echo $!; printf 'so far' >&2; while :; do echo x; done"},
      {"outputs closed",
       "sleep 1000 >/dev/null 2>&1 & echo $!; printf 'so far' >&2; exec >&- 2>&-; sleep 1000"},
  };
  for (const Case& c : cases) {
    ProcessRequest request{"bash", {"-c", c.script}, {}};
    request.time_limit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    const ProcessExit exit = run_ok(request);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << c.name;
    EXPECT_TRUE(exit.timed_out) << c.name;
    EXPECT_EQ(exit.signal, SIGKILL) << c.name;
    EXPECT_EQ(exit.err.view(), "so far") << c.name;
    const pid_t grandchild = static_cast<pid_t>(std::atol(exit.out.to_string().c_str()));
    ASSERT_GT(grandchild, 0) << c.name << ": " << exit.out.view();
    EXPECT_TRUE(ends_soon(grandchild)) << c.name;
  }
}

TEST(RunProcess, AChildWithinItsTimeLimitEndsAsUsual) {
  ProcessRequest request{"bash", {"-c", "echo done; exit 4"}, {}};
  request.time_limit = std::chrono::seconds(60);
  const ProcessExit exit = run_ok(request);
  EXPECT_FALSE(exit.timed_out);
  EXPECT_EQ(exit.exit_code, 4);
  EXPECT_EQ(exit.out.view(), "done\n");
  EXPECT_FALSE(bash("true").timed_out);
}

TEST(RunProcess, TheChildHasItsOwnProcessGroup) {
  const ProcessExit exit = bash("echo $$ $(ps -o pgid= -p $$)");
  std::istringstream fields(exit.out.to_string());
  long pid = 0;
  long group = 0;
  fields >> pid >> group;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(group, pid);
  EXPECT_NE(group, static_cast<long>(::getpgrp()));
}

TEST(RunProcess, TheChildSeesNoDescriptorButItsStandardStreams) {
  // Opened the way a careless library would: inheritable.
  posix::Fd inheritable(::open("/dev/null", O_RDONLY));
  ASSERT_GE(inheritable.get(), 3);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigset_t previous;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
  const ProcessExit exit = bash("ls /proc/self/fd; grep SigBlk /proc/self/status");
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  inheritable.reset();
  // `ls` itself holds one more descriptor: the directory it lists.
  const std::string out = exit.out.to_string();
  EXPECT_EQ(out.substr(0, 6), "0\n1\n2\n") << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5) << out;
  EXPECT_NE(out.find("SigBlk:\t0000000000000000\n"), std::string::npos) << out;
}

// What a tool leaves running may write after the tool has exited: while it holds an output, the
// output is read on, up to output_limit_after_exit and never past the run's own limit; what is
// still open then is cut, and the run says so.
TEST(RunProcess, OutputWrittenAfterTheExitIsReadWhileLeftoversHoldItAndCutAtTheLimit) {
  struct Case {
    const char* name;
    const char* script;
    std::optional<std::chrono::milliseconds> limit;
    const char* out;
    std::size_t late_out;
    bool cut;
  };
  const Case cases[] = {
      {"written late, then closed", "echo early; (sleep 0.4; echo late) & exit 0", std::nullopt, "early\nlate\n", 5,
       false},
      {"held for ever", "echo early; (sleep 0.2; echo late; exec sleep 1000) & exit 0", std::nullopt, "early\nlate\n", 5,
       true},
      {"held past the run's own limit", "echo early; sleep 1000 & exit 0", std::chrono::milliseconds(500), "early\n",
       0, true},
      {"closed by the leftover", "echo early; sleep 1000 >/dev/null 2>&1 & exit 0", std::nullopt, "early\n", 0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessRequest request{"bash", {"-c", c.script}, {}};
    request.time_limit = c.limit.value_or(std::chrono::milliseconds(20000));
    const auto started = std::chrono::steady_clock::now();
    const ProcessExit exit = run_ok(request);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(exit.timed_out);
    EXPECT_EQ(exit.exit_code, 0);
    EXPECT_EQ(exit.out.view(), c.out);
    EXPECT_EQ(exit.late_out, c.late_out);
    EXPECT_EQ(exit.late_err, 0u);
    EXPECT_EQ(exit.output_cut, c.cut);
    // The run's own limit bounds the reading after the exit too.
    if (c.limit) {
      EXPECT_LT(took, output_limit_after_exit);
    }
  }
}

// Without a scope, what the program left running ends with its run.
TEST(RunProcess, WhatARunWithoutAScopeLeavesEndsWithTheRun) {
  const ProcessExit exit =
      bash("env -i /bin/sleep 1000 >/dev/null 2>&1 & echo $!; "
           "(setsid sleep 1000 >/dev/null 2>&1 & echo $!) ");
  std::istringstream pids(exit.out.to_string());
  std::vector<pid_t> left;
  for (long pid = 0; pids >> pid;) left.push_back(static_cast<pid_t>(pid));
  ASSERT_EQ(left.size(), 2u) << exit.out.view();
  for (pid_t pid : left) EXPECT_TRUE(ends_soon(pid)) << pid;
}

TEST(RunProcess, StandardInputWorkingDirectoryAndDroppedVariables) {
  ProcessRequest fed{"bash", {"-c", "wc -c; pwd; echo \"${GOLDEN_DROPPED-unset} $GOLDEN_KEPT\""}, {{"GOLDEN_KEPT", "k"}}};
  fed.stdin_bytes = std::string(std::size_t{3} << 20, 'x');  // more than the pipe holds
  fed.working_directory = "/";
  fed.env_remove = {"GOLDEN_DROPPED", "GOLDEN_KEPT"};
  ::setenv("GOLDEN_DROPPED", "d", 1);
  const ProcessExit exit = run_ok(fed);
  ::unsetenv("GOLDEN_DROPPED");
  EXPECT_EQ(exit.out.to_string(), "3145728\n/\nunset k\n");

  // A tool that reads none of a large input still ends its run.
  ProcessRequest unread{"bash", {"-c", "exit 3"}, {}};
  unread.stdin_bytes = std::string(std::size_t{8} << 20, 'x');
  EXPECT_EQ(run_ok(unread).exit_code, 3);

  ProcessRequest elsewhere{"true", {}, {}};
  elsewhere.working_directory = "/no such folder here";
  EXPECT_TRUE(std::holds_alternative<SystemError>(run_process(elsewhere)));
}

TEST(RunProcess, TheSearchPathIsLookedUpAsRunProcessDoes) {
  EXPECT_TRUE(found_on_search_path("bash"));
  EXPECT_FALSE(found_on_search_path("golden-no-such-program-on-path"));
  EXPECT_FALSE(found_on_search_path("/bin/bash"));
  EXPECT_FALSE(found_on_search_path(""));
}

}  // namespace
}  // namespace platform
