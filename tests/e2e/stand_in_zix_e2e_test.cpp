// The stand-in tool that the golden suite runs by default, as the suite's cases use it: real
// listener state under VDQ_HOME, and a usage text for whatever it does not know.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "tests/support/program_run.h"

namespace e2e {
namespace {

using golden::testing::fixture_dir;

// The stand-in keeps real listener state under VDQ_HOME.
TEST(StandInZix, KeepsListenersAcrossCalls) {
  const platform::TempDir home = fixture_dir();
  // Every call starts the tool anew with the same home, so a step can learn of earlier ones only
  // through what they left under VDQ_HOME.
  const auto zix = [&](std::vector<std::string> args, const std::string& input = {}) {
    ProgramOptions options;
    options.env = {{"HOME", home.path()}, {"VDQ_HOME", home.path() + "/.vdq"}};
    options.stdin_text = input;
    return run_program(test_programs::zix, args, options);
  };
  // The steps form one sequence and cannot be reordered. The first deliver finds no listener and
  // exits 1, setup lets the same arguments succeed, and a stopped listener stays as "a (offline)"
  // until cleanup-session drops it. The last stop counts two listeners because session-resume has
  // just brought a back.
  const struct Step {
    std::vector<std::string> args;
    std::string input;
    int exit_status;
    std::string out;
    std::string err;
  } steps[] = {
      {{"list"}, "", 0, "", "No online listeners. Pass --all to include offline.\n"},
      {{"deliver", "a", "me"}, "early\n", 1, "", "NO_PERCH:a\n"},
      {{"setup", "a"}, "", 0, "", "READY:a\n"},
      {{"setup", "b"}, "", 0, "", "READY:b\n"},
      {{"deliver", "a", "me"}, "hello world\nsecond line\n", 0, "", "SENT:a\n"},
      {{"list"}, "", 0, "a\nb\n", ""},
      {{"stop", "a"}, "", 0, "", "STOPPED:a\n"},
      {{"deliver", "a", "me"}, "late\n", 1, "", "NO_PERCH:a\n"},
      {{"list"}, "", 0, "b\n", ""},
      {{"list", "--all"}, "", 0, "a (offline)\nb\n", ""},
      {{"session-resume"}, "", 0, "", "READY:a\n"},
      {{"stop", "--all"}, "", 0, "", "STOPPED:a\nSTOPPED:b\nstopped 2 listeners\n"},
      {{"cleanup-session"}, "", 0, "", "cleaned up 2 offline listeners\n"},
      {{"list", "--all"}, "", 0, "", "No listeners.\n"},
  };
  for (const Step& step : steps) {
    std::string command;
    // Each argument is followed by a blank, the last one too, which is why the comparison below is
    // with "deliver a me " and its trailing blank.
    for (const auto& arg : step.args) command += arg + " ";
    SCOPED_TRACE(command);
    const ProgramRun run = zix(step.args, step.input);
    EXPECT_EQ(run.exit_status, step.exit_status);
    EXPECT_EQ(run.out, step.out);
    EXPECT_EQ(run.err, step.err);
    // Three steps have these arguments, but only the one that exits 0 has an inbox to check. Its
    // input holds two lines and just the first is stored, after the last argument and a colon.
    if (command == "deliver a me " && step.exit_status == 0) {
      EXPECT_EQ(read_file(home.path() + "/.vdq/zixery/a/inbox"), "me: hello world\n");
    }
  }
}

TEST(StandInZix, RejectsWhatItDoesNotKnowWithUsage) {
  const platform::TempDir home = fixture_dir();
  ProgramOptions options;
  options.env = {{"HOME", home.path()}, {"VDQ_HOME", home.path() + "/.vdq"}};
  // No command, an unknown one, one without its argument and one with an argument too many must
  // all exit with 2.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"foobar"}, {"setup"}, {"stop", "a", "b"}}) {
    const ProgramRun run = run_program(test_programs::zix, args, options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find("\nUsage: zix <command> [arguments]\n"), std::string::npos) << run.err;
  }
  EXPECT_NE(run_program(test_programs::zix, {"foobar"}, options)
                .err.find("unknown command 'foobar'"),
            std::string::npos);
}
}  // namespace
}  // namespace e2e
