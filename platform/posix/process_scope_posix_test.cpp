#include "platform/process_scope.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/live_resources.h"
#include "tests/support/posix/process_state.h"
#include "platform/process.h"
#include "platform/temp_dir.h"

extern char** environ;

namespace platform {
namespace {

using namespace std::chrono_literals;
using platform::testing::ends_soon;
using platform::testing::is_running;

// Every run here has a limit of its own: a run that would hang fails as timed out.
constexpr auto run_limit = std::chrono::seconds(20);

struct Scratch {
  TempDir dir;
  std::string path(const std::string& name) const { return dir.path() + "/" + name; }
};

Scratch make_scratch() { return Scratch{std::get<TempDir>(TempDir::create())}; }

// The pids a script wrote, one per line or separated by blanks.
std::vector<pid_t> pids_in(const std::string& file) {
  std::string text;
  if (read_whole_file(file, text)) return {};
  std::vector<pid_t> pids;
  const char* at = text.c_str();
  for (char* end = nullptr;; at = end) {
    const long pid = std::strtol(at, &end, 10);
    if (end == at) break;
    pids.push_back(static_cast<pid_t>(pid));
  }
  return pids;
}

ProcessExit run_in(const ProcessScope& scope, const std::string& script,
                   std::optional<std::chrono::nanoseconds> limit = run_limit) {
  ProcessRequest request{"bash", {"-c", script}, {{"HOME", scope.directory()}}};
  request.time_limit = limit;
  request.scope = &scope;
  auto ran = run_process(request);
  EXPECT_TRUE(std::holds_alternative<ProcessExit>(ran));
  return std::holds_alternative<ProcessExit>(ran) ? std::get<ProcessExit>(std::move(ran)) : ProcessExit{};
}

ProcessScope scope_of(const TempDir& dir) { return std::get<ProcessScope>(ProcessScope::create(dir.path())); }

// Not running, and no zombie of this process either: its status has been taken.
bool gone_and_reaped(pid_t pid) {
  if (!ends_soon(pid)) return false;
  for (int i = 0; i < 400 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(5ms);
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ProcessScope, LeftoversOutliveTheirRunAndEndWithTheScope) {
  const Scratch scratch = make_scratch();
  auto home = std::get<TempDir>(TempDir::create());
  ProcessScope scope = scope_of(home);
  struct Leftover {
    const char* name;
    const char* start;  ///< starts the leftover and writes its pid to $F
  };
  const Leftover leftovers[] = {
      {"in the tool's group, outputs closed", "sleep 1000 >/dev/null 2>&1 & echo $! >$F;"},
      {"in a session of its own, holding the outputs", "setsid sleep 1000 & echo $! >$F;"},
      {"an orphan in a session of its own, holding the outputs", "(setsid sleep 1000 & echo $! >$F);"},
  };
  std::vector<pid_t> left;
  for (const Leftover& leftover : leftovers) {
    SCOPED_TRACE(leftover.name);
    const std::string file = scratch.path("pid");
    const auto started = std::chrono::steady_clock::now();
    const ProcessExit exit =
        run_in(scope, "F=" + file + "; " + leftover.start + " echo out; echo err >&2; exit 3");
    // The run ends once the tool has, with everything the tool wrote.
    EXPECT_FALSE(exit.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(exit.exit_code, 3);
    EXPECT_EQ(exit.out.view(), "out\n");
    EXPECT_EQ(exit.err.view(), "err\n");
    const auto pids = pids_in(file);
    ASSERT_EQ(pids.size(), 1u);
    left.push_back(pids[0]);
  }
  // A later run of the same owner still finds them: a listener serves the next run.
  for (pid_t pid : left) EXPECT_TRUE(is_running(pid)) << pid;
  const ProcessExit next = run_in(scope, "kill -0 " + std::to_string(left[0]) + " && echo alive");
  EXPECT_EQ(next.out.view(), "alive\n");

  scope.end();
  for (pid_t pid : left) EXPECT_TRUE(gone_and_reaped(pid)) << pid;
}

TEST(ProcessScope, EndsWhatItsProcessesStartedWithoutTheMarkAndSparesOtherScopes) {
  const Scratch scratch = make_scratch();
  auto mine_home = std::get<TempDir>(TempDir::create());
  auto other_home = std::get<TempDir>(TempDir::create());
  ProcessScope mine = scope_of(mine_home);
  ProcessScope other = scope_of(other_home);
  // A leftover that starts a process with an empty environment.
  const std::string unmarked = scratch.path("unmarked");
  run_in(mine, "setsid bash -c 'env -i /bin/sleep 1000 & echo $! >" + unmarked + "; sleep 1000' &");
  const std::string others = scratch.path("others");
  run_in(other, "setsid sleep 1000 & echo $! >" + others);
  for (int i = 0; i < 400 && pids_in(unmarked).empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(pids_in(unmarked).size(), 1u);
  ASSERT_EQ(pids_in(others).size(), 1u);

  mine.end();
  EXPECT_TRUE(gone_and_reaped(pids_in(unmarked)[0]));
  EXPECT_TRUE(is_running(pids_in(others)[0]));
  other.end();
  EXPECT_TRUE(gone_and_reaped(pids_in(others)[0]));
}

// Neither an empty environment nor a double fork into a session of its own takes a process out
// of its scope: it lives on with the scope, and ends with it.
TEST(ProcessScope, LeftoversWithoutAnEnvironmentEndWithTheScopeAndNotBefore) {
  const Scratch scratch = make_scratch();
  auto home = std::get<TempDir>(TempDir::create());
  ProcessScope scope = scope_of(home);
  const std::string first = scratch.path("first");
  const std::string second = scratch.path("second");
  run_in(scope, "env -i /bin/sleep 1000 >/dev/null 2>&1 & echo $! >" + first +
                    "; env -i /bin/bash -c '(setsid /bin/sleep 1000 </dev/null >/dev/null 2>&1 & echo $! >\"$0\") &' " +
                    second);
  for (int i = 0; i < 400 && pids_in(second).empty(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(pids_in(first).size(), 1u);
  ASSERT_EQ(pids_in(second).size(), 1u);
  const pid_t left[] = {pids_in(first)[0], pids_in(second)[0]};
  for (pid_t pid : left) EXPECT_TRUE(is_running(pid)) << pid;
  scope.end();
  for (pid_t pid : left) EXPECT_TRUE(gone_and_reaped(pid)) << pid;
}

// A child that the program started itself, in a process group of its own, is the program's to
// wait for: running and ending tools around it never takes its status.
TEST(ProcessScope, NeverReapsAChildThatTheProgramStartedItself) {
  posix_spawnattr_t attributes;
  ASSERT_EQ(posix_spawnattr_init(&attributes), 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t own = 0;
  char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exit 7"), nullptr};
  ASSERT_EQ(posix_spawnp(&own, "sh", nullptr, &attributes, argv, environ), 0);
  posix_spawnattr_destroy(&attributes);
  // Ended and waiting to be reaped while the tools run and end.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(own), &info, WEXITED | WNOWAIT), 0);

  auto home = std::get<TempDir>(TempDir::create());
  ProcessScope scope = scope_of(home);
  run_in(scope, "setsid sleep 1000 & env -i sleep 1000 >/dev/null 2>&1 & exit 0");
  scope.end();
  (void)run_process({"bash", {"-c", "sleep 1000 >/dev/null 2>&1 & exit 0"}, {}});

  int status = 0;
  ASSERT_EQ(::waitpid(own, &status, 0), own) << std::strerror(errno);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ProcessScope, ATimedOutToolWhoseLeftoverHoldsThePipesEndsAtItsLimit) {
  const Scratch scratch = make_scratch();
  auto home = std::get<TempDir>(TempDir::create());
  ProcessScope scope = scope_of(home);
  const std::string file = scratch.path("pid");
  const auto started = std::chrono::steady_clock::now();
  const ProcessExit exit =
      run_in(scope, "setsid sleep 1000 & echo $! >" + file + "; echo before; exec sleep 1000", 300ms);
  EXPECT_TRUE(exit.timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(exit.out.view(), "before\n");
  ASSERT_EQ(pids_in(file).size(), 1u);
  scope.end();
  EXPECT_TRUE(gone_and_reaped(pids_in(file)[0]));
}

TEST(ProcessScope, WantsAnAbsoluteDirectoryOtherThanTheRoot) {
  for (const char* directory : {"", "/", "//", "relative/home"}) {
    auto scope = ProcessScope::create(directory);
    ASSERT_TRUE(std::holds_alternative<SystemError>(scope)) << directory;
    EXPECT_EQ(std::get<SystemError>(scope).code, EINVAL);
    EXPECT_EQ(end_processes_under(directory)->code, EINVAL) << directory;
  }
}

// A run killed with SIGKILL leaves its tools' processes (setsid'd ones too) behind: they are
// found by the directory in their environment alone, whoever their parent is by then.
[[noreturn]] void run_killed_then_swept() {
  auto scratch = TempDir::create();
  auto folder = TempDir::create();
  if (!std::holds_alternative<TempDir>(scratch) || !std::holds_alternative<TempDir>(folder)) std::_Exit(2);
  const std::string pids = std::get<TempDir>(scratch).path() + "/pids";
  const std::string run_folder = std::get<TempDir>(folder).path();
  const std::string home = run_folder + "/.tmpHOME";
  if (create_directory(home)) std::_Exit(3);
  // The killed run: a tool in a home of the run folder, with a child that left the session, an
  // orphan and a child in its group; and an unrelated process of the same user.
  const pid_t run = ::fork();
  if (run == 0) {
    ::setsid();
    const std::string script = "setsid sleep 1000 & echo $! >>" + pids + "; (sleep 1000 & echo $! >>" +
                               pids + ") ; sleep 1000 & echo $! >>" + pids + "; echo $$ >>" + pids + "; wait";
    ::setenv("HOME", home.c_str(), 1);
    ::execlp("bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  const pid_t unrelated = ::fork();
  if (unrelated == 0) {
    ::setsid();
    ::execlp("sleep", "sleep", "1000", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  if (unrelated < 0) std::_Exit(4);
  for (int i = 0; i < 2000 && pids_in(pids).size() < 4; ++i) std::this_thread::sleep_for(5ms);
  const std::vector<pid_t> left = pids_in(pids);
  if (left.size() != 4) std::_Exit(5);
  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);

  if (end_processes_under(run_folder + "/")) std::_Exit(6);
  int exit_code = 0;
  for (pid_t pid : left)
    if (!ends_soon(pid)) exit_code = 7;
  if (!is_running(unrelated)) exit_code = 8;
  ::kill(unrelated, SIGKILL);
  std::_Exit(exit_code);
}

TEST(EndProcessesUnder, EndsTheProcessesOfAKilledRunAndNothingElse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_killed_then_swept(), ::testing::ExitedWithCode(0), "");
}

// An early end (Ctrl-C, fail-fast) ends the processes that left a running tool's group too.
[[noreturn]] void clean_up_with_an_escaped_process() {
  auto scratch = TempDir::create();
  auto home = TempDir::create();
  if (!std::holds_alternative<TempDir>(scratch) || !std::holds_alternative<TempDir>(home)) std::_Exit(2);
  auto scope = ProcessScope::create(std::get<TempDir>(home).path());
  if (!std::holds_alternative<ProcessScope>(scope)) std::_Exit(3);
  const std::string pids = std::get<TempDir>(scratch).path() + "/pids";
  std::thread running([&] {
    ProcessRequest request{"bash",
                           {"-c", "setsid sleep 1000 & echo $! $$ >" + pids + "; sleep 1000"},
                           {{"HOME", std::get<TempDir>(home).path()}}};
    request.scope = &std::get<ProcessScope>(scope);
    (void)run_process(request);
  });
  for (int i = 0; i < 2000 && pids_in(pids).size() < 2; ++i) std::this_thread::sleep_for(5ms);
  const std::vector<pid_t> left = pids_in(pids);
  if (left.size() != 2) std::_Exit(4);
  (void)cleanup_live_resources();
  running.join();
  for (pid_t pid : left)
    if (!ends_soon(pid)) std::_Exit(5);
  std::_Exit(0);
}

TEST(ProcessScope, TheEarlyEndCleanUpEndsProcessesThatLeftTheirToolsGroup) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(clean_up_with_an_escaped_process(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
