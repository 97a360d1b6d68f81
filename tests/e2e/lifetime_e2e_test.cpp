// Every way a run of the golden suite can end leaves nothing behind: no sandbox home in the
// temporary directory and no tool process, nor a child of one. The suite runs against a
// stand-in tool that never ends on its own and starts a child of its own (ZIX_BINARY); the
// test waits until every running case has started its tool, then ends the run: a closed pipe,
// fail-fast, a full log file, a signal. What tools leave running, in their group or in a session
// of their own holding the outputs, ends with its case however the case ends: passing, timed
// out, or with the run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cstring>

#include "golden_test_programs.h"
#include "tests/support/posix/process_state.h"
#include "tests/support/golden_cases.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_scene.h"

extern char** environ;


namespace {

using e2e::RunningProgram;
using platform::testing::is_running;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every case but one at once, each on a thread of its own: their tools linger, but the one of
// `foobar` waits for release. The case that goes straight through bash is left out, so that
// every case that runs holds a tool when the run ends. The count comes from the suite's own
// listing, so that a case added to the suite still gets a thread.
std::size_t lingering_tools() {
  static const std::size_t count = e2e::listed_cases(test_programs::golden_zix, {"--skip", "golden_deliver_no_target"}).size();
  return count;
}

std::vector<std::string> lingering_run() {
  return {"--test-threads", std::to_string(lingering_tools()), "--skip", "golden_deliver_no_target"};
}

/// How the report of a lingering run begins.
std::string lingering_start() { return "\nrunning " + std::to_string(lingering_tools()) + " tests\n"; }

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string command_line(const std::vector<std::string>& args, const std::string& suite = test_programs::golden_zix) {
  std::string line = quoted(suite);
  for (const std::string& arg : args) {
    line += ' ';
    line += quoted(arg);
  }
  return line;
}

/// A private temporary directory for the suite's homes and one for the tools' reports.
class Scene : public e2e::ToolScene {
 protected:
  Scene() : ToolScene("lifetime-e2e") {}

  /// Starts `bash -c script` with the suite's environment; `exec` in the script makes the
  /// suite this very process.
  RunningProgram start(const std::string& script, const std::string& tool = test_paths::lingering_tool,
                       const std::vector<std::string>& more_env = {}) {
    std::vector<std::string> env = {"TMPDIR=" + tmpdir_,     "LINGER_DIR=" + tools_,  "ZIX_BINARY=" + tool,
                                    "OUT=" + root_ + "/out", "ERR=" + root_ + "/err", "GOLDEN_EXPERIMENTAL=",
                                    "GOLDEN_PENDING_DIR=" + e2e::scratch_pending_dir()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    env.insert(env.end(), more_env.begin(), more_env.end());
    RunningProgram started("bash", {"-c", script}, env);
    EXPECT_EQ(started.start_error(), 0);
    return started;
  }

  /// Waits until `count` tools have reported, or the process `runner` has ended.
  void await_tools(std::size_t count, const RunningProgram& runner) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (tool_pids().size() < 2 * count && std::chrono::steady_clock::now() < give_up) {
      ASSERT_FALSE(runner.has_ended()) << "the run ended early:\n" << text("err");
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(tool_pids().size(), 2 * count);
  }

  void release() { std::ofstream(tools_ + "/release").put('\n'); }

  std::string text(const std::string& name) const {
    std::ifstream in(root_ + "/" + name);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  /// Nothing is left in the suite's temporary directory and every reported process is gone;
  /// killed processes get a moment to disappear.
  void expect_nothing_left() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmpdir_)) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.size() << " left, e.g. " << left.front();
    for (pid_t pid : tool_pids()) {
      for (int i = 0; i < 400 && is_running(pid); ++i) std::this_thread::sleep_for(5ms);
      EXPECT_FALSE(is_running(pid)) << "process " << pid << " still runs";
    }
  }

  void repeat_ended_runs(int signal_number, const std::vector<std::string>& more_env);

  /// A tool at tools/<name>: a bash script that runs `body` and otherwise becomes the stand-in
  /// zix ($REAL_ZIX, set by run_with).
  std::string tool(const std::string& name, const std::string& body) {
    const std::string path = tools_ + "/" + name;
    std::ofstream(path) << "#!/usr/bin/env bash\n" << body << "\nexec \"$REAL_ZIX\" \"$@\"\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  /// Runs the suite with `args` against `tool_path` and returns its exit status.
  int run_with(const std::string& tool_path, const std::vector<std::string>& args) {
    RunningProgram runner = start("exec " + command_line(args) + " >\"$OUT\" 2>\"$ERR\"", tool_path,
                                  {std::string("REAL_ZIX=") + test_programs::zix});
    const int status = runner.wait(60s);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(Scene, AClosedOutputPipeIsAnErrorAndLeavesNothing) {
  // `head` takes the two lines that open the report and goes; the next line of the report is
  // written when the released case fails.
  RunningProgram shell = start(command_line(lingering_run()) +
                               " 2>\"$ERR\" | head -n 2 >\"$OUT\"; echo \"${PIPESTATUS[0]}\" >\"$OUT.status\"");
  await_tools(lingering_tools(), shell);
  release();
  EXPECT_EQ(shell.wait(), 0);
  EXPECT_EQ(text("out.status"), "101\n");
  EXPECT_EQ(text("out"), lingering_start());
  EXPECT_EQ(text("err").rfind("error: io error when writing the test report: ", 0), 0u) << text("err");
  EXPECT_NE(text("err").find("Broken pipe"), std::string::npos) << text("err");
  expect_nothing_left();
}

TEST_F(Scene, EndsThatLeaveCasesRunningLeaveNothing) {
  struct End {
    const char* name;
    std::vector<std::string> args;
    const char* error;  ///< how standard error begins; empty: no error line
  };
  const End ends[] = {
      {"fail-fast", {"-Zunstable-options", "--fail-fast"}, ""},
      {"full log file",
       {"--logfile", "/dev/full"},
       "error: io error when writing the test report: cannot write to the log file `/dev/full`: "},
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.name);
    fs::remove(tools_ + "/pids");
    fs::remove(tools_ + "/release");
    std::vector<std::string> args = lingering_run();
    args.insert(args.end(), end.args.begin(), end.args.end());
    RunningProgram runner = start("exec " + command_line(args) + " >\"$OUT\" 2>\"$ERR\"");
    await_tools(lingering_tools(), runner);
    release();
    const int status = runner.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    EXPECT_EQ(text("err").rfind(end.error, 0), 0u) << text("err");
    expect_nothing_left();
  }
}

TEST_F(Scene, ATerminationSignalCleansUpAndEndsTheRunByTheSameSignal) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    fs::remove(tools_ + "/pids");
    RunningProgram runner = start("exec " + command_line(lingering_run()) + " >\"$OUT\" 2>\"$ERR\"");
    await_tools(lingering_tools(), runner);
    ASSERT_EQ(::kill(runner.pid(), signal_number), 0);
    const int status = runner.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    // What was reported stays reported.
    EXPECT_EQ(text("out"), lingering_start());
    expect_nothing_left();
  }
}

TEST_F(Scene, AFullStandardOutputEndsTheRunAtOnce) {
  const int status = start("exec " + command_line(lingering_run()) + " >/dev/full 2>\"$ERR\"").wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(text("err"),
            "error: io error when writing the test report: No space left on device (os error 28)\n");
  expect_nothing_left();
}

TEST_F(Scene, AnUncatchableFailureEndsToolsAndRemovesHomesBeforeTheAbort) {
  const int status = start("exec " + command_line({}, test_programs::abort_with_tool_suite) + " >\"$OUT\" 2>\"$ERR\"").wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(text("err").find("second failure while unwinding"), std::string::npos) << text("err");
  ASSERT_EQ(tool_pids().size(), 2u);
  expect_nothing_left();
}

TEST_F(Scene, FewDescriptorsLeaveNoHomeBehind) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  // The sanitizers' own runtime needs descriptors (it probes memory through a pipe) and reports
  // false errors without them.
  GTEST_SKIP() << "descriptor exhaustion is not meaningful under the sanitizers";
#endif
#endif
  // Every case at once with twenty descriptors: starting tools and removing homes both run
  // short of descriptors.
  const std::string every_case = std::to_string(e2e::listed_cases(test_programs::golden_zix).size());
  for (int run = 0; run < 3; ++run) {
    const int status =
        start("ulimit -n 20; exec " + command_line({"--test-threads", every_case}) + " >\"$OUT\" 2>\"$ERR\"",
              test_programs::zix)
            .wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 101) << text("out") << text("err");
    EXPECT_EQ(text("out").find("could not remove"), std::string::npos) << text("out");
    expect_nothing_left();
  }
}

TEST_F(Scene, AToolInheritsOnlyItsStandardStreams) {
  start("exec " + command_line({"--logfile", root_ + "/log"}) + " >\"$OUT\" 2>\"$ERR\"", test_programs::fd_lister,
        {"XML_OUTPUT_FILE=" + root_ + "/junit.xml", "TEST_PREMATURE_EXIT_FILE=" + root_ + "/premature",
         "TEST_SHARD_STATUS_FILE=" + root_ + "/shard"})
      .wait();
  std::size_t reports = 0;
  for (const auto& entry : fs::directory_iterator(tools_)) {
    if (entry.path().filename().string().rfind("fds.", 0) != 0) continue;
    ++reports;
    std::ifstream in(entry.path());
    std::string fds;
    std::getline(in, fds);
    EXPECT_EQ(fds, "0 1 2") << entry.path();
  }
  // The seven direct runs and the setup run of `deliver` start the listing tool.
  EXPECT_GE(reports, 8u);
  expect_nothing_left();
}

TEST_F(Scene, HelpAndListingReportAFailedWrite) {
  struct Run {
    std::vector<std::string> args;
    const char* error;
  };
  const Run runs[] = {
      {{"--help"}, "error: io error when writing the help text: No space left on device (os error 28)\n"},
      {{"--list"}, "error: io error when listing tests: No space left on device (os error 28)\n"},
  };
  for (const Run& run : runs) {
    const int status = start("exec " + command_line(run.args) + " >/dev/full 2>\"$ERR\"").wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101) << run.args.front();
    EXPECT_EQ(text("err"), run.error);
  }
}

// A tool that leaves a process behind: in its group, in a session of its own (holding the
// outputs open unless the tool becomes the stand-in), or in a session of its own with an empty
// environment after a double fork (the lingering tool's three ways).
struct Leftover {
  const char* name;
  const char* setsid;  ///< LINGER_SETSID
  const char* bare;    ///< LINGER_BARE
  std::vector<std::string> env() const {
    return {std::string("LINGER_SETSID=") + setsid, std::string("LINGER_BARE=") + bare};
  }
};
constexpr Leftover leftovers[] = {{"in the tool's group", "", ""},
                                  {"in a session of its own", "1", ""},
                                  {"in a session of its own with no environment, after a double fork", "1", "1"}};
constexpr int rounds = 20;

// Every listed case runs at once, each holding a tool.
std::vector<std::string> every_case_at_once() {
  return {"--test-threads", std::to_string(e2e::listed_cases(test_programs::golden_zix).size())};
}

TEST_F(Scene, WhatToolsOfPassingCasesLeaveRunningEndsWithTheirCases) {
  const std::vector<std::string> args = every_case_at_once();
  for (const Leftover& leftover : leftovers) {
    SCOPED_TRACE(leftover.name);
    for (int round = 0; round < rounds; ++round) {
      fs::remove(tools_ + "/pids");
      // The tool becomes the stand-in zix once its leftover runs, so every case passes.
      std::vector<std::string> env = leftover.env();
      env.push_back(std::string("LINGER_EXEC=") + test_programs::zix);
      RunningProgram runner = start("exec " + command_line(args) + " >\"$OUT\" 2>\"$ERR\"", test_paths::lingering_tool, env);
      const int status = runner.wait(60s);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << text("out") << text("err");
      // Every run of the tool left one behind.
      ASSERT_GE(tool_pids().size(), 2 * e2e::listed_cases(test_programs::golden_zix).size());
      expect_nothing_left();
      if (HasFailure()) return;
    }
  }
}

// Runs every case at once with tools that never end and leave a process behind, ends the run
// with `end` once all of them run (or lets GOLDEN_TOOL_TIMEOUT end them), and expects nothing
// of the tools alive afterwards.
void Scene::repeat_ended_runs(int signal_number, const std::vector<std::string>& more_env) {
  const std::vector<std::string> args = every_case_at_once();
  const std::size_t cases = e2e::listed_cases(test_programs::golden_zix).size();
  for (const Leftover& leftover : leftovers) {
    SCOPED_TRACE(leftover.name);
    for (int round = 0; round < rounds; ++round) {
      fs::remove(tools_ + "/pids");
      std::vector<std::string> env = more_env;
      for (const std::string& variable : leftover.env()) env.push_back(variable);
      RunningProgram runner = start("exec " + command_line(args) + " >\"$OUT\" 2>\"$ERR\"", test_paths::lingering_tool, env);
      if (signal_number != 0) {
        await_tools(cases, runner);
        ASSERT_EQ(::kill(runner.pid(), signal_number), 0);
      }
      const int status = runner.wait(60s);
      if (signal_number != 0) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status << text("err");
      } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 101) << status << text("err");
        EXPECT_NE(text("out").find("test result: FAILED. 0 passed; " + std::to_string(cases) + " failed"),
                  std::string::npos)
            << text("out");
      }
      expect_nothing_left();
      if (HasFailure()) return;
    }
  }
}

TEST_F(Scene, CtrlCEndsWhatRunningToolsLeftEvenOutsideTheirSession) { repeat_ended_runs(SIGINT, {}); }

TEST_F(Scene, SigtermEndsWhatRunningToolsLeftEvenOutsideTheirSession) { repeat_ended_runs(SIGTERM, {}); }

TEST_F(Scene, ToolTimeoutsEndWhatToolsLeftEvenOutsideTheirSession) {
  repeat_ended_runs(0, {"GOLDEN_TOOL_TIMEOUT=0.3"});
}

// A run killed with SIGKILL takes what its tools left with it: each tool's keeper sees the run
// gone and ends everything below it, whatever its environment.
TEST_F(Scene, TheToolsOfAKilledRunEndWithIt) {
  const std::size_t cases = e2e::listed_cases(test_programs::golden_zix).size();
  for (const Leftover& leftover : leftovers) {
    SCOPED_TRACE(leftover.name);
    fs::remove(tools_ + "/pids");
    RunningProgram runner = start("exec " + command_line(every_case_at_once()) + " >\"$OUT\" 2>\"$ERR\"",
                                  test_paths::lingering_tool, leftover.env());
    await_tools(cases, runner);
    ASSERT_EQ(::kill(runner.pid(), SIGKILL), 0);
    runner.wait(60s);
    for (pid_t pid : tool_pids()) EXPECT_TRUE(platform::testing::ends_soon(pid)) << pid;
    // Its run folder is the next run's to remove.
    RunningProgram next = start("exec " + command_line({"--exact", "golden_stop_all"}) + " >\"$OUT\" 2>\"$ERR\"",
                                test_programs::zix);
    const int status = next.wait(60s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << text("out") << text("err");
    expect_nothing_left();
  }
}

// When the run is killed together with its keepers (SIGKILL to its whole process group), its
// tools outlive it; the next run's sweep ends them by the run folder named in their environment
// and then removes the folder. (A tool that cleared its environment cannot be told apart then.)
TEST_F(Scene, TheToolsOfARunKilledWithItsKeepersEndByTheirFolder) {
  const std::size_t cases = e2e::listed_cases(test_programs::golden_zix).size();
  for (const Leftover& leftover : leftovers) {
    if (*leftover.bare != '\0') continue;
    SCOPED_TRACE(leftover.name);
    fs::remove(tools_ + "/pids");
    RunningProgram runner = start("exec " + command_line(every_case_at_once()) + " >\"$OUT\" 2>\"$ERR\"",
                                  test_paths::lingering_tool, leftover.env());
    await_tools(cases, runner);
    // The run leads a process group of its own (e2e::RunningProgram), which its keepers share.
    ASSERT_EQ(::kill(-runner.pid(), SIGKILL), 0);
    runner.wait(60s);
    // The tools outlive the killed run.
    for (pid_t pid : tool_pids()) EXPECT_TRUE(is_running(pid)) << pid;
    RunningProgram next = start("exec " + command_line({"--exact", "golden_stop_all"}) + " >\"$OUT\" 2>\"$ERR\"",
                                test_programs::zix);
    const int status = next.wait(60s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << text("out") << text("err");
    for (pid_t pid : tool_pids()) EXPECT_TRUE(platform::testing::ends_soon(pid)) << pid;
    expect_nothing_left();
  }
}

// What a tool's leftovers write after it exited is judged with the rest: read while they hold
// the outputs, up to a limit; past it, a check that needs the rest fails and says why.
TEST_F(Scene, OutputWrittenAfterTheToolExitedIsJudged) {
  // `list` exits at once, correctly; a child it left writes garbage 0.4 s later.
  const std::string garbage = tool("garbage", R"(if [[ $1 == list ]]; then
  (sleep 0.4; echo GARBAGE; echo 'FATAL: listener table corrupted' >&2) &
fi)");
  EXPECT_EQ(run_with(garbage, {"--exact", "golden_list_empty"}), 101) << text("out");
  EXPECT_NE(text("out").find("test golden_list_empty ... FAILED"), std::string::npos) << text("out");
  EXPECT_NE(text("out").find("+GARBAGE"), std::string::npos) << text("out");

  // `setup` prints its token a second after it exited.
  const std::string late_token = tool("late_token", R"(if [[ $1 == setup ]]; then
  "$REAL_ZIX" "$@" 2>/dev/null; status=$?
  (sleep 1; echo "READY:$2" >&2) &
  exit $status
fi)");
  EXPECT_EQ(run_with(late_token, {"--exact", "golden_setup"}), 0) << text("out");
  EXPECT_NE(text("out").find("test golden_setup ... ok"), std::string::npos) << text("out");

  // `setup` leaves a child that holds its outputs for ever and never prints the token.
  const std::string holding = tool("holding", R"(if [[ $1 == setup ]]; then
  "$REAL_ZIX" "$@" 2>/dev/null; status=$?
  sleep 1000 &
  echo "$$ $!" >>"$LINGER_DIR/pids"
  exit $status
fi)");
  EXPECT_EQ(run_with(holding, {"--exact", "golden_setup"}), 101) << text("out");
  EXPECT_NE(text("out").find("after the tool exited, 0 bytes of standard output and 0 bytes of standard error "
                             "arrived; the tool's leftover processes kept its output open more than 2 s after it "
                             "exited, where reading stopped\n"),
            std::string::npos)
      << text("out");
  EXPECT_NE(text("out").find("setup stderr should contain 'READY:testid', got:  (standard error is incomplete: the "
                             "tool's leftover processes kept its output open more than 2 s after it exited, where "
                             "reading stopped)"),
            std::string::npos)
      << text("out");
  expect_nothing_left();
}

// A suite's own child is the suite's to wait for, whatever the runner's tools leave behind.
TEST_F(Scene, ASuitesOwnChildIsNeverReapedByTheRunner) {
  for (int round = 0; round < 3; ++round) {
    RunningProgram runner =
        start("exec " + command_line({"--test-threads", "2"}, test_programs::own_child_suite) + " >\"$OUT\" 2>\"$ERR\"");
    const int status = runner.wait(60s);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << text("out") << text("err");
    EXPECT_NE(text("out").find("test waits_for_its_own_child ... ok"), std::string::npos) << text("out");
  }
}

// How many processes a run left to outlive it: the suite runs below a subreaper of its own, which
// adopts whatever the suite started and did not wait for (its keeper server above all), and
// counts them as they end. The helper has a time limit of its own; the suite dies with it.
int processes_left_by(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string zix_binary = std::string("ZIX_BINARY=") + test_programs::zix;
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  envp.push_back(zix_binary.data());
  envp.push_back(nullptr);
  const pid_t helper = ::fork();
  if (helper == 0) {
    ::alarm(60);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    const pid_t suite = ::fork();
    if (suite == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    int status = 0;
    if (::waitpid(suite, &status, 0) != suite || !WIFEXITED(status) || WEXITSTATUS(status) == 127) ::_exit(200);
    int adopted = 0;
    while (::waitpid(-1, nullptr, 0) > 0) ++adopted;
    ::_exit(adopted);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(helper, &status, 0), helper);
  EXPECT_TRUE(WIFEXITED(status)) << "the helper ended by " << WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run of pure C++ cases, failing ones too, starts no process: no keeper server, nothing to
// look for at its end. A run of one tool case is the counterpart: its server outlives it for a
// moment, adopted by the subreaper.
TEST(RunEnd, ARunOfPureCppCasesStartsNoProcessAndARunOfAToolCaseItsServer) {
  EXPECT_EQ(processes_left_by(test_programs::sample_suite, {"--test-threads", "2"}), 0);
  EXPECT_GE(processes_left_by(test_programs::golden_zix, {"--exact", "golden_list_empty"}), 1);
}

}  // namespace
