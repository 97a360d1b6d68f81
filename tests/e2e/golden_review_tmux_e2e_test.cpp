// golden-review on a real terminal, over the proposals of a real failing run of the golden suite:
// tmux runs it in a detached session of its own (a socket in a scratch folder), the test presses
// single keys with send-keys and reads the screen with capture-pane. Every tmux command has a
// time limit, and so has every wait for the screen; the tmux server is killed at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "golden_test_programs.h"
#include "platform/system_name.h"
#include "tests/support/optional_programs.h"
#include "tests/support/program_run.h"
#include "tests/support/relocated_suite.h"

#ifndef _WIN32
namespace {

namespace fs = std::filesystem;

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A tmux server of the test's own, ended with everything in it when the object goes.
class TmuxSession {
 public:
  TmuxSession(const std::string& socket, const std::string& command) : socket_(socket) {
    const e2e::ProgramRun started =
        tmux({"-f", "/dev/null", "new-session", "-d", "-s", "review", "-x", "150", "-y", "60", command});
    EXPECT_EQ(started.exit_status, 0) << started.err;
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession() { (void)tmux({"kill-server"}); }

  /// Presses the key `key` names (`a`, `Enter`, `C-c`), and no other.
  void press(const std::string& key) {
    const e2e::ProgramRun sent = tmux({"send-keys", "-t", "review", key});
    EXPECT_EQ(sent.exit_status, 0) << sent.err;
  }

  /// The screen, with its colours as escape sequences when `with_attributes`.
  std::string screen(bool with_attributes = false) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "review"};
    if (with_attributes) args.insert(args.begin() + 1, "-e");
    return tmux(args).out;
  }

  /// Waits until the screen shows `text`; fails the test after 30 seconds.
  std::string wait_for(const std::string& text, bool with_attributes = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string shown;
    while (std::chrono::steady_clock::now() < deadline) {
      shown = screen(with_attributes);
      if (shown.find(text) != std::string::npos) return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\"; it shows:\n" << shown;
    return shown;
  }

 private:
  e2e::ProgramRun tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-S", socket_});
    e2e::ProgramOptions options;
    options.env["TERM"] = "xterm";
    // The review finds the project's own pending folder, not the runs' scratch one.
    options.env["GOLDEN_PENDING_DIR"] = std::nullopt;
    options.time_limit = std::chrono::seconds(20);
    return e2e::run_program("tmux", args, options);
  }

  std::string socket_;
};

const std::string list_golden = "tests/golden/zix/list_empty.stdout";
const std::string exit_golden = "tests/golden/zix/unknown_cmd.exitcode";
// The prompt as the screen shows it: capture-pane drops the space at the end of a line.
const std::string prompt = "a accept, r reject, s skip, A accept all remaining, R reject all remaining, q quit:";

// The suite fails two of its cases with a tool whose `list` prints one more line and whose
// unknown command ends with status 3, so that the review has two proposals: list_empty.stdout,
// then unknown_cmd.exitcode.
class GoldenReviewOnATerminal : public e2e::RelocatedSuite {
 protected:
  void SetUp() override {
    RelocatedSuite::SetUp();
    const std::string tool = tools_.path() + "/zix-changed";
    const std::string stand_in = "'" + std::string(test_programs::zix) + "'";
    e2e::write_file(tool,
                    e2e::tool_script("[ \"$1\" = list ] && { " + stand_in +
                                     " \"$@\"; code=$?; echo 'one more line'; exit $code; }\n"
                                     "[ \"$1\" = foobar ] && { " + stand_in + " \"$@\"; exit 3; }"),
                    0755);
    const e2e::SuiteRun failing = run({{"ZIX_BINARY", tool}, {"GOLDEN_PENDING_DIR", pending.string()}});
    e2e::expect_only_failures(failing, {"list_empty", "unknown_cmd"});
    ASSERT_TRUE(fs::exists(pending / (list_golden + ".meta")));
    ASSERT_TRUE(fs::exists(pending / (exit_golden + ".meta")));
    list_before = golden("list_empty.stdout");
    exit_before = golden("unknown_cmd.exitcode");
  }

  // golden-review with `args` on the project, then lines with its exit status and whether the
  // terminal's mode is as it was before, and the shell kept alive so that the screen can still be
  // read. golden-review's process id goes to `pid_file`.
  std::string command(const std::string& args, const std::string& environment = "") const {
    std::string line = "before=$(stty -g); bash -c 'echo $$ > \"$0\"; exec \"$@\"' ";
    line += shell_quoted(pid_file) + " env " + environment + " TERM=xterm " +
            shell_quoted(test_programs::golden_review) + " " + args + " --project " + shell_quoted(root_);
    return line + "; echo \"golden-review exited with $?\"; " +
           "[ \"$(stty -g)\" = \"$before\" ] && echo 'terminal mode kept' || echo 'terminal mode changed'; sleep 600";
  }

  // Both proposals still pending and both golden files as they were.
  void expect_untouched() {
    EXPECT_EQ(golden("list_empty.stdout"), list_before);
    EXPECT_EQ(golden("unknown_cmd.exitcode"), exit_before);
    EXPECT_TRUE(fs::exists(pending / (list_golden + ".meta")));
    EXPECT_TRUE(fs::exists(pending / (exit_golden + ".meta")));
  }

  const platform::TempDir tools_ = golden::testing::fixture_dir();
  const fs::path pending = fs::path(root_) / "build" / "golden-pending";
  const std::string socket = tools_.path() + "/tmux.sock";
  const std::string pid_file = tools_.path() + "/review.pid";
  std::string list_before;
  std::string exit_before;
};

TEST_F(GoldenReviewOnATerminal, SingleKeysAcceptTheFirstAndRejectTheSecond) {
  SKIP_WITHOUT_PROGRAM("tmux", "tmux");
  TmuxSession session(socket, command("review"));
  const std::string first = session.wait_for("q quit:");
  EXPECT_NE(first.find("[1/2] " + list_golden + "\n--- " + list_golden + " (golden)\n+++ " + list_golden +
                       " (proposed by golden_list_empty in golden_zix_relocated on " + platform::system_name() +
                       ")\n@@ -0,0 +1 @@\n+one more line\n" + prompt),
            std::string::npos)
      << first;
  session.press("a");
  const std::string second = session.wait_for("[2/2] " + exit_golden);
  EXPECT_NE(second.find(prompt + " a\naccepted: change " + list_golden + "\n"), std::string::npos) << second;
  session.wait_for("+3\n" + prompt);
  session.press("r");
  const std::string end = session.wait_for("terminal mode");
  EXPECT_NE(end.find(prompt + " r\nrejected: " + exit_golden +
                     "\naccepted 1, rejected 1, skipped 0, refused 0\n"
                     "golden-review exited with 0\nterminal mode kept\n"),
            std::string::npos)
      << end;
  EXPECT_EQ(golden("list_empty.stdout"), "one more line\n");
  EXPECT_EQ(golden("unknown_cmd.exitcode"), exit_before);
  EXPECT_FALSE(fs::exists(pending / list_golden));
  EXPECT_FALSE(fs::exists(pending / (list_golden + ".meta")));
  EXPECT_FALSE(fs::exists(pending / exit_golden));
  EXPECT_FALSE(fs::exists(pending / (exit_golden + ".meta")));
}

// A proposal is judged stale when its answer is given, not when the review started: a golden
// file edited by hand while the prompt waits keeps the edit, and its proposal is refused, with `a`
// as with `A` for all that remain.
TEST_F(GoldenReviewOnATerminal, AHandEditMadeWhileThePromptWaitsIsKeptAndItsProposalRefused) {
  SKIP_WITHOUT_PROGRAM("tmux", "tmux");
  TmuxSession session(socket, command("review"));
  session.wait_for("q quit:");
  e2e::write_file(golden_dir_ + "/list_empty.stdout", "edited by hand\n");
  session.press("a");
  const std::string second = session.wait_for("+3\n" + prompt);
  EXPECT_NE(second.find(prompt + " a\nrefused: " + list_golden +
                        " changed since the run that proposed it: run the case golden_list_empty of "
                        "golden_zix_relocated again\n[2/2] " + exit_golden),
            std::string::npos)
      << second;
  e2e::write_file(golden_dir_ + "/unknown_cmd.exitcode", "7\n");
  session.press("A");
  const std::string end = session.wait_for("terminal mode");
  EXPECT_NE(end.find(prompt + " A\nrefused: " + exit_golden + " changed since the run that proposed it"),
            std::string::npos)
      << end;
  EXPECT_NE(end.find("\naccepted 0, rejected 0, skipped 0, refused 2\ngolden-review exited with 1\n"
                     "terminal mode kept\n"),
            std::string::npos)
      << end;
  EXPECT_EQ(golden("list_empty.stdout"), "edited by hand\n");
  EXPECT_EQ(golden("unknown_cmd.exitcode"), "7\n");
  EXPECT_TRUE(fs::exists(pending / (list_golden + ".meta")));
  EXPECT_TRUE(fs::exists(pending / (exit_golden + ".meta")));
}

// An unknown key asks again; Enter, typed out of habit after a key, is no answer; an arrow key's
// escape sequence is one unknown key, not an `A` for accept all.
TEST_F(GoldenReviewOnATerminal, SkipThenRejectAllThatRemainWhileOtherKeysAnswerNothing) {
  SKIP_WITHOUT_PROGRAM("tmux", "tmux");
  TmuxSession session(socket, command("review"));
  session.wait_for("q quit:");
  session.press("x");
  session.wait_for(prompt + "\n" + prompt);
  session.press("Up");
  session.wait_for(prompt + "\n" + prompt + "\n" + prompt);
  session.press("s");
  session.press("Enter");
  session.wait_for("[2/2] " + exit_golden);
  session.wait_for("+3\n" + prompt);
  session.press("R");
  const std::string end = session.wait_for("terminal mode");
  EXPECT_NE(end.find("+3\n" + prompt + " R\nrejected: " + exit_golden +
                     "\naccepted 0, rejected 1, skipped 1, refused 0\n"
                     "golden-review exited with 0\nterminal mode kept\n"),
            std::string::npos)
      << end;
  EXPECT_TRUE(fs::exists(pending / (list_golden + ".meta")));
  EXPECT_FALSE(fs::exists(pending / (exit_golden + ".meta")));
  EXPECT_EQ(golden("list_empty.stdout"), list_before);
  EXPECT_EQ(golden("unknown_cmd.exitcode"), exit_before);
}

// Ctrl-C and Ctrl-D end the review as q does: what was answered stays done, the rest stays
// pending, and the terminal is as it was.
TEST_F(GoldenReviewOnATerminal, CtrlCOrCtrlDEndsTheReviewLeavingTheRestPending) {
  SKIP_WITHOUT_PROGRAM("tmux", "tmux");
  for (const char* key : {"C-c", "C-d"}) {
    SCOPED_TRACE(key);
    TmuxSession session(socket + key, command("review"));
    session.wait_for("q quit:");
    session.press("s");
    session.wait_for("+3\n" + prompt);
    session.press(key);
    const std::string end = session.wait_for("terminal mode");
    EXPECT_NE(end.find(prompt + "\naccepted 0, rejected 0, skipped 2, refused 0\n"
                                "golden-review exited with 0\nterminal mode kept\n"),
              std::string::npos)
        << end;
    expect_untouched();
  }
}

// A termination request from outside ends golden-review as the signal ends a program, with the
// terminal's mode put back first.
TEST_F(GoldenReviewOnATerminal, ATerminationRequestPutsTheTerminalModeBack) {
  SKIP_WITHOUT_PROGRAM("tmux", "tmux");
  TmuxSession session(socket, command("review"));
  session.wait_for("q quit:");
  e2e::ProgramOptions options;
  options.time_limit = std::chrono::seconds(20);
  const e2e::ProgramRun killed =
      e2e::run_program("bash", {"-c", "kill -TERM \"$(cat \"$1\")\"", "kill", pid_file}, options);
  EXPECT_EQ(killed.exit_status, 0) << killed.err;
  const std::string end = session.wait_for("terminal mode");
  EXPECT_NE(end.find("golden-review exited with 143\nterminal mode kept\n"), std::string::npos) << end;
  expect_untouched();
}

TEST_F(GoldenReviewOnATerminal, DiffIsColouredUnlessNoColorIsSet) {
  SKIP_WITHOUT_PROGRAM("tmux", "tmux");
  TmuxSession coloured(socket, command("diff unknown_cmd"));
  const std::string shown = coloured.wait_for("golden-review exited with 0", true);
  // capture-pane -e writes each colour change as an SGR sequence: red 31, green 32.
  const std::string old_code = exit_before.substr(0, exit_before.find('\n'));
  EXPECT_NE(shown.find("\x1b[31m-" + old_code), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[32m+3"), std::string::npos) << shown;

  TmuxSession plain(socket + "2", command("diff unknown_cmd", "NO_COLOR=1"));
  const std::string uncoloured = plain.wait_for("golden-review exited with 0", true);
  EXPECT_NE(uncoloured.find("-" + old_code + "\n+3\n"), std::string::npos) << uncoloured;
  EXPECT_EQ(uncoloured.find("\x1b[3"), std::string::npos) << uncoloured;
}

}  // namespace
#endif
