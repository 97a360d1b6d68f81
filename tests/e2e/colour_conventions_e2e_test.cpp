// The shell's colour conventions on a real terminal: util-linux's script gives the suite a
// pseudo-terminal as standard output, so automatic colour is on unless a convention says
// otherwise. NO_COLOR (non-empty) turns automatic colour off; TERM=dumb keeps the terminal
// description out, leaving the console kind, which writes no escape sequence to a terminal
// that understands none; --color always still colours where it can.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "golden_test_programs.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

namespace {

// The sequences of xterm-256color's description and those of the console kind, which on a
// terminal without a console writes the plain SGR form of the console attribute (green on
// black, then the default attribute).
constexpr const char* description_ok = "test passes ... \x1b[32mok\x1b(B\x1b[m\r\n";
constexpr const char* console_ok = "test passes ... \x1b[0;32;40mok\x1b[0m\r\n";
constexpr const char* plain_ok = "test passes ... ok\r\n";

/// Runs the sample suite's passing case with a pseudo-terminal as standard output.
std::string on_terminal(std::map<std::string, std::optional<std::string>> env,
                        const std::string& options = "") {
  const auto script = platform::test_support::find_program("script");
  if (!script) throw std::runtime_error("script is not installed (Debian package bsdutils, from util-linux)");
  e2e::ProgramOptions program_options;
  program_options.env = std::move(env);
  const std::string command = std::string(test_programs::sample_suite) + " --exact passes " + options;
  const e2e::ProgramRun run = e2e::run_program(*script, {"-qec", command, "/dev/null"}, program_options);
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  return run.out;
}

struct Convention {
  std::map<std::string, std::optional<std::string>> env;
  std::string options;
  const char* expected_line;
};

TEST(ColourConventionsEndToEnd, NoColorAndDumbTerminalsOnARealTerminal) {
  const Convention conventions[] = {
      {{{"TERM", "xterm-256color"}}, "", description_ok},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, "", plain_ok},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "anything"}}, "--color auto", plain_ok},
      // An empty value is how a shell unsets a variable for one command.
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", ""}}, "", description_ok},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, "--color always", description_ok},
      {{{"TERM", "xterm-256color"}, {"NO_COLOR", "1"}}, "--color never", plain_ok},
      {{}, "", console_ok},
      {{}, "--color always", console_ok},
      {{{"TERM", "dumb"}}, "", plain_ok},
      {{{"TERM", "dumb"}}, "--color always", plain_ok},
      {{{"TERM", "dumb"}, {"NO_COLOR", "1"}}, "", plain_ok},
  };
  for (const Convention& convention : conventions) {
    SCOPED_TRACE(testing::PrintToString(convention.env) + " " + convention.options);
    const std::string out = on_terminal(convention.env, convention.options);
    EXPECT_NE(out.find(convention.expected_line), std::string::npos) << testing::PrintToString(out);
    if (convention.expected_line == plain_ok) {
      EXPECT_EQ(out.find('\x1b'), std::string::npos) << testing::PrintToString(out);
    }
  }
}

}  // namespace
