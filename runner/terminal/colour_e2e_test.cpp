// The sample suite run as a user runs it, with TERM naming a real description: with
// --color always the result words are wrapped in that description's sequences, with
// --color never no escape byte appears at all.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "runner/terminal/test_support/scratch.h"
#include "tests/e2e/program_run.h"

namespace {

constexpr const char* terminal_name = "xterm-256color";

// The description's own sequences, as ncurses' tput (an outside oracle) prints them.
std::string tput(const std::vector<std::string>& arguments) {
  const auto path = runner::test_support::find_program("tput");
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
  return e2e::run_program(SAMPLE_SUITE, {"--color", colour}, options);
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

}  // namespace
