// Every way a run of the golden suite can end leaves nothing behind: no sandbox home in the
// temporary directory and no tool process, nor a child of one. The suite runs against a
// stand-in tool that never ends on its own and starts a child of its own (ZIX_BINARY); the
// test waits until every running case has started its tool, then ends the run: a closed pipe,
// fail-fast, a full log file, a signal. What tools leave running, in their group or in a session
// of their own holding the outputs, ends with its case however the case ends: passing, timed
// out, or with the run.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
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

#include "platform/posix/testing/process_state.h"
#include "platform/process_scope.h"
#include "tests/e2e/golden_cases.h"

extern char** environ;

namespace {

using platform::testing::is_running;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Eight cases at eight threads: seven tools linger, the eighth (`foobar`) waits for release.
// The case that goes through bash and the default build is left out, so that every case that
// runs holds a tool when the run ends.
const std::vector<std::string> lingering_run = {"--test-threads", "8", "--skip", "golden_deliver_no_target"};
constexpr std::size_t lingering_tools = 8;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string command_line(const std::vector<std::string>& args, const std::string& suite = GOLDEN_SUITE) {
  std::string line = quoted(suite);
  for (const std::string& arg : args) {
    line += ' ';
    line += quoted(arg);
  }
  return line;
}

/// A private temporary directory for the suite's homes and one for the tools' reports.
class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lifetime-e2e-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    tmpdir_ = root_ + "/tmp";
    tools_ = root_ + "/tools";
    fs::create_directories(tmpdir_);
    fs::create_directories(tools_);
  }
  void TearDown() override {
    for (pid_t pid : tool_pids()) ::kill(pid, SIGKILL);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  /// Starts `bash -c script` with the suite's environment; `exec` in the script makes the
  /// suite this very process.
  pid_t start(const std::string& script, const std::string& tool = LINGERING_TOOL,
              const std::vector<std::string>& more_env = {}) {
    std::vector<std::string> env = {"TMPDIR=" + tmpdir_,     "LINGER_DIR=" + tools_,  "ZIX_BINARY=" + tool,
                                    "OUT=" + root_ + "/out", "ERR=" + root_ + "/err", "GOLDEN_EXPERIMENTAL="};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    env.insert(env.end(), more_env.begin(), more_env.end());
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string bash = "bash";
    std::string dash_c = "-c";
    std::string text = script;
    char* argv[] = {bash.data(), dash_c.data(), text.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawnp(&pid, "bash", nullptr, nullptr, argv, envp.data()), 0);
    return pid;
  }

  /// Waits for `pid` to end, for `limit` at most: then it is killed and the test fails.
  int wait_within(pid_t pid, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
      const pid_t ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == pid || (ended < 0 && errno != EINTR)) return status;
      if (std::chrono::steady_clock::now() > give_up) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the run did not end within " << limit.count() << "s:\n" << text("err");
        return status;
      }
      std::this_thread::sleep_for(5ms);
    }
  }

  static int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return status;
  }

  /// Waits until `count` tools have reported, or the process `runner` has ended.
  void await_tools(std::size_t count, pid_t runner) {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (tool_pids().size() < 2 * count && std::chrono::steady_clock::now() < give_up) {
      siginfo_t ended{};
      ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(runner), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
      ASSERT_EQ(ended.si_pid, 0) << "the run ended early:\n" << text("err");
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(tool_pids().size(), 2 * count);
  }

  void release() { std::ofstream(tools_ + "/release").put('\n'); }

  /// Every tool and tool child that reported itself.
  std::vector<pid_t> tool_pids() const {
    std::ifstream in(tools_ + "/pids");
    std::vector<pid_t> pids;
    for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  }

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

  std::string root_;
  std::string tmpdir_;
  std::string tools_;
};

TEST_F(Scene, AClosedOutputPipeIsAnErrorAndLeavesNothing) {
  // `head` takes the two lines that open the report and goes; the next line of the report is
  // written when the released case fails.
  const pid_t shell = start(command_line(lingering_run) +
                            " 2>\"$ERR\" | head -n 2 >\"$OUT\"; echo \"${PIPESTATUS[0]}\" >\"$OUT.status\"");
  await_tools(lingering_tools, shell);
  release();
  EXPECT_EQ(wait_for(shell), 0);
  EXPECT_EQ(text("out.status"), "101\n");
  EXPECT_EQ(text("out"), "\nrunning 8 tests\n");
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
    std::vector<std::string> args = lingering_run;
    args.insert(args.end(), end.args.begin(), end.args.end());
    const pid_t runner = start("exec " + command_line(args) + " >\"$OUT\" 2>\"$ERR\"");
    await_tools(lingering_tools, runner);
    release();
    const int status = wait_for(runner);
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
    const pid_t runner = start("exec " + command_line(lingering_run) + " >\"$OUT\" 2>\"$ERR\"");
    await_tools(lingering_tools, runner);
    ASSERT_EQ(::kill(runner, signal_number), 0);
    const int status = wait_for(runner);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    // What was reported stays reported.
    EXPECT_EQ(text("out"), "\nrunning 8 tests\n");
    expect_nothing_left();
  }
}

TEST_F(Scene, AFullStandardOutputEndsTheRunAtOnce) {
  const pid_t runner = start("exec " + command_line(lingering_run) + " >/dev/full 2>\"$ERR\"");
  const int status = wait_for(runner);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(text("err"),
            "error: io error when writing the test report: No space left on device (os error 28)\n");
  expect_nothing_left();
}

TEST_F(Scene, AnUncatchableFailureEndsToolsAndRemovesHomesBeforeTheAbort) {
  const pid_t runner = start("exec " + command_line({}, ABORT_WITH_TOOL_SUITE) + " >\"$OUT\" 2>\"$ERR\"");
  const int status = wait_for(runner);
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
  // Nine cases at once with twenty descriptors: starting tools and removing homes both run
  // short of descriptors.
  for (int run = 0; run < 3; ++run) {
    const pid_t runner =
        start("ulimit -n 20; exec " + command_line({"--test-threads", "9"}) + " >\"$OUT\" 2>\"$ERR\"",
              STAND_IN_ZIX);
    const int status = wait_for(runner);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 101) << text("out") << text("err");
    EXPECT_EQ(text("out").find("could not remove"), std::string::npos) << text("out");
    expect_nothing_left();
  }
}

TEST_F(Scene, AToolInheritsOnlyItsStandardStreams) {
  const pid_t runner =
      start("exec " + command_line({"--logfile", root_ + "/log"}) + " >\"$OUT\" 2>\"$ERR\"", FD_LISTER,
            {"XML_OUTPUT_FILE=" + root_ + "/junit.xml", "TEST_PREMATURE_EXIT_FILE=" + root_ + "/premature",
             "TEST_SHARD_STATUS_FILE=" + root_ + "/shard"});
  wait_for(runner);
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
    const int status = wait_for(start("exec " + command_line(run.args) + " >/dev/full 2>\"$ERR\""));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101) << run.args.front();
    EXPECT_EQ(text("err"), run.error);
  }
}

// A tool that leaves a process behind: in its group with its outputs closed, or in a session of
// its own holding the outputs open (the lingering tool's two ways).
struct Leftover {
  const char* name;
  const char* setsid;  ///< LINGER_SETSID
};
constexpr Leftover leftovers[] = {{"in the tool's group", ""}, {"in a session of its own, holding the outputs", "1"}};
constexpr int rounds = 20;

// Every listed case runs at once, each holding a tool.
std::vector<std::string> every_case_at_once() {
  return {"--test-threads", std::to_string(e2e::listed_cases(GOLDEN_SUITE).size())};
}

TEST_F(Scene, WhatToolsOfPassingCasesLeaveRunningEndsWithTheirCases) {
  const std::vector<std::string> args = every_case_at_once();
  for (const Leftover& leftover : leftovers) {
    SCOPED_TRACE(leftover.name);
    for (int round = 0; round < rounds; ++round) {
      fs::remove(tools_ + "/pids");
      // The tool becomes the stand-in zix once its leftover runs, so every case passes.
      const pid_t runner = start("exec " + command_line(args) + " >\"$OUT\" 2>\"$ERR\"", LINGERING_TOOL,
                                 {"LINGER_EXEC=" STAND_IN_ZIX, std::string("LINGER_SETSID=") + leftover.setsid});
      const int status = wait_within(runner, 60s);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << text("out") << text("err");
      // Every run of the tool left one behind.
      ASSERT_GE(tool_pids().size(), 2 * e2e::listed_cases(GOLDEN_SUITE).size());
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
  const std::size_t cases = e2e::listed_cases(GOLDEN_SUITE).size();
  for (const Leftover& leftover : leftovers) {
    SCOPED_TRACE(leftover.name);
    for (int round = 0; round < rounds; ++round) {
      fs::remove(tools_ + "/pids");
      std::vector<std::string> env = more_env;
      env.push_back(std::string("LINGER_SETSID=") + leftover.setsid);
      const pid_t runner = start("exec " + command_line(args) + " >\"$OUT\" 2>\"$ERR\"", LINGERING_TOOL, env);
      if (signal_number != 0) {
        await_tools(cases, runner);
        ASSERT_EQ(::kill(runner, signal_number), 0);
      }
      const int status = wait_within(runner, 60s);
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

// After SIGKILL of a run nothing of it is left to clean up but its folder (TMPDIR here): the
// next run's sweep ends the tools left by the folder's name in their environment.
TEST_F(Scene, TheToolsOfAKilledRunEndByTheirFolder) {
  const std::size_t cases = e2e::listed_cases(GOLDEN_SUITE).size();
  for (const Leftover& leftover : leftovers) {
    SCOPED_TRACE(leftover.name);
    fs::remove(tools_ + "/pids");
    const pid_t runner = start("exec " + command_line(every_case_at_once()) + " >\"$OUT\" 2>\"$ERR\"",
                               LINGERING_TOOL, {std::string("LINGER_SETSID=") + leftover.setsid});
    await_tools(cases, runner);
    ASSERT_EQ(::kill(runner, SIGKILL), 0);
    wait_within(runner, 60s);
    // The tools outlive the killed run.
    for (pid_t pid : tool_pids()) EXPECT_TRUE(is_running(pid)) << pid;
    EXPECT_EQ(platform::end_processes_under(tmpdir_), std::nullopt);
    for (pid_t pid : tool_pids()) EXPECT_TRUE(platform::testing::ends_soon(pid)) << pid;
  }
}

}  // namespace
