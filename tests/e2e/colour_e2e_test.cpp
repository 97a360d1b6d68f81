// The sample suite run as a user runs it, with TERM naming a real description: with
// --color always the result words are wrapped in that description's sequences, with
// --color never no escape byte appears at all. With TERM holding a path instead of a name, the
// suite behaves as for an unknown terminal and never waits on what the path leads to.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/program_run.h"

namespace {

constexpr const char* terminal_name = "xterm-256color";

// The description's own sequences, as ncurses' tput (an outside oracle) prints them.
std::string tput(const std::vector<std::string>& arguments) {
  const auto path = platform::test_support::find_program("tput");
  if (!path) throw std::runtime_error("tput is not installed (Debian package ncurses-bin)");
  std::vector<std::string> all{"-T", terminal_name};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const auto run = e2e::run_program(*path, all);
  if (run.exit_status != 0) throw std::runtime_error("tput " + arguments[0] + ": " + run.err);
  return run.out;
}

e2e::ProgramRun run_sample_suite(const char* colour) {
  e2e::ProgramOptions options;
  // Emplaced rather than assigned: g++ 12 at -O3 misreads assigning a short literal to the
  // optional string as an overlapping copy (-Wrestrict).
  options.env.emplace("TERM", terminal_name);
  options.env.emplace("GOLDEN_THREADS", "1");
  return e2e::run_program(test_programs::sample_suite, {"--color", colour}, options);
}

TEST(TerminalColourEndToEnd, AlwaysWrapsResultWordsInTheDescriptionsSequences) {
  const std::string green = tput({"setaf", "2"});
  const std::string red = tput({"setaf", "1"});
  const std::string yellow = tput({"setaf", "3"});
  const std::string reset = tput({"sgr0"});
  ASSERT_EQ(green, "\x1b[32m");  // the description this test expects to find

  const auto run = run_sample_suite("always");
  EXPECT_EQ(run.exit_status, 101);
  const std::string& out = run.out;
  for (const std::string& piece : {
           "test passes ... " + green + "ok" + reset + "\n",
           "test fails_check ... " + red + "FAILED" + reset + "\n",
           "test ignored_plain ... " + yellow + "ignored" + reset + "\n",
           "test ignored_with_reason ... " + yellow + "ignored, slow" + reset + "\n",
           "\ntest result: " + red + "FAILED" + reset + ". ",
       }) {
    EXPECT_NE(out.find(piece), std::string::npos) << testing::PrintToString(piece) << " not in\n" << out;
  }
  // Colour only around the result words: each result line ends in one coloured word, and the
  // summary holds the only other one.
  std::size_t result_lines = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto dots = line.find(" ... ");
    if (!line.starts_with("test ") || dots == std::string::npos) continue;
    ++result_lines;
    const std::string word = line.substr(dots + 5);
    EXPECT_TRUE(word == green + "ok" + reset || word == red + "FAILED" + reset ||
                word == yellow + "ignored" + reset || word == yellow + "ignored, slow" + reset)
        << testing::PrintToString(line);
  }
  EXPECT_GT(result_lines, 20u);
  std::size_t escapes = 0;
  for (auto at = out.find("\x1b[3"); at != std::string::npos; at = out.find("\x1b[3", at + 1)) ++escapes;
  EXPECT_EQ(escapes, result_lines + 1);
}

TEST(TerminalColourEndToEnd, NeverWritesNoEscapeSequence) {
  const auto run = run_sample_suite("never");
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_NE(run.out.find("test passes ... ok\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
}

struct BoundedRun {
  bool finished = false;  ///< false: still running at the deadline, then killed
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs the sample suite with only TERM and a single thread set, standard input on a pipe whose
// writing end stays open here (so reading it waits for ever) and the outputs in files. A run
// still going after 30 seconds is killed.
BoundedRun run_with_open_stdin_pipe(const std::string& term, const std::vector<std::string>& args) {
  const platform::test_support::ScratchDirectory scratch;
  const std::string out_path = scratch.str() + "/out";
  const std::string err_path = scratch.str() + "/err";
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argv_text{test_programs::sample_suite};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text{"TERM=" + term, "GOLDEN_THREADS=1", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawn_error = ::posix_spawn(&pid, test_programs::sample_suite, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[0]);
  BoundedRun run;
  if (spawn_error != 0) {
    ::close(pipe_ends[1]);
    throw std::runtime_error("spawn failed: " + std::to_string(spawn_error));
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t waited = 0;
  while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (waited == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else {
    run.finished = true;
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  }
  ::close(pipe_ends[1]);
  run.out = e2e::read_file(out_path);
  run.err = e2e::read_file(err_path);
  return run;
}

// "../../../proc/self/fd/0" leads from /etc/terminfo/. to the process's own standard input.
TEST(TerminalColourEndToEnd, APathInTermIsAnUnknownTerminalAndNeverBlocks) {
  const std::vector<std::vector<std::string>> argument_lists = {
      {"--color", "never"}, {"--list"}, {}, {"--color", "always"}};
  ASSERT_TRUE(std::filesystem::is_directory("/usr/share/terminfo")) << "the search must reach the path";
  for (const auto& args : argument_lists) {
    const std::string what = ::testing::PrintToString(args);
    const auto unknown = run_with_open_stdin_pipe("no-such-terminal", args);
    ASSERT_TRUE(unknown.finished) << what;
    const auto path = run_with_open_stdin_pipe("../../../proc/self/fd/0", args);
    ASSERT_TRUE(path.finished) << what << " blocked; printed so far:\n" << path.out;
    EXPECT_EQ(path.exit_status, args == std::vector<std::string>{"--list"} ? 0 : 101) << what;
    EXPECT_EQ(path.exit_status, unknown.exit_status) << what;
    EXPECT_EQ(e2e::normalize_report(path.out), e2e::normalize_report(unknown.out)) << what;
    EXPECT_EQ(e2e::normalize_report(path.err), e2e::normalize_report(unknown.err)) << what;
    EXPECT_NE(path.out.find(args.empty() || args[0] != "--list" ? "test passes ... ok\n" : "passes: test\n"),
              std::string::npos)
        << what << "\n"
        << path.out;
  }
}

}  // namespace
