// Golden regression suite for the zix tool.
//
// Each case runs the tool in a fresh sandbox home that holds only the host settings file and
// judges the run against the golden files in tests/golden/zix: the exit code always, the
// standard output of `list`, fixed tokens in standard error, and the ready marker of `setup`.
// The first failed check ends the case; the sandbox home is removed either way.
//
// Every run starts the tool that ZIX_BINARY names (else target/debug/zix.exe); the two runs that
// pipe a line into `deliver` go through bash. With GOLDEN_UPDATE on (not "0", "false", "no" or
// "off"), the exit-code and output checks write what the tool did into the golden files instead
// of judging it (not in CI, unless GOLDEN_UPDATE is "always"). With GOLDEN_TOOL_TIMEOUT set, a
// run that takes longer is ended and fails its case.
//
// Beside these, every `<stem>.case.toml` in tests/golden/zix is a case `golden_<stem>` of its
// own, read when the suite starts (README, "Cases as files").

#include <string>

#include "platform/files.h"
#include "runner/cases/checks.h"
#include "runner/cases/command.h"
#include "runner/cases/paths.h"
#include "runner/cases/sandbox_home.h"
#include "runner/cases/tool_suite.h"
#include "runner/golden/golden_suite.h"
#include "runner/run/register.h"
#include "runner/run/runner_main.h"
#include "tests/golden_zix/zix_suite.h"
#include <string_view>

using runner::cases::check_exit_code;
using runner::cases::check_output;
using runner::cases::check_stderr_token;
using runner::cases::CommandResult;
using runner::cases::decode_stderr;
using runner::cases::make_sandbox_home;
using runner::cases::run_command;
using runner::cases::run_or_fail;
using runner::cases::SandboxHome;
using runner::cases::shell_command;
using golden::zix_command;

// `list` on an empty home names no listener and hints at --all.
RUNNER_TEST(golden_list_empty, integration) {
  const SandboxHome home = make_sandbox_home();
  const CommandResult result = run_or_fail(zix_command(home).arg("list"), "failed to run zix.sh list");
  check_exit_code("list_empty", result);
  check_output("list_empty", result);
  const auto err = decode_stderr(result);
  check_stderr_token(err, "No online listeners. Pass --all to include offline.",
                     "list_empty stderr should contain the LIST-05 hint, got: {}");
}

// An unknown command is named back to the user together with the usage text.
RUNNER_TEST(golden_unknown_cmd, integration) {
  const SandboxHome home = make_sandbox_home();
  const CommandResult result = run_or_fail(zix_command(home).arg("foobar"), "failed to run zix.sh foobar");
  check_exit_code("unknown_cmd", result);
  const auto err = decode_stderr(result);
  check_stderr_token(err, "foobar", "unknown_cmd stderr should mention 'foobar', got: {}");
  check_stderr_token(err, "Usage:", "unknown_cmd stderr should contain 'Usage:', got: {}");
}

// Stopping a listener that was never set up still reports it stopped.
RUNNER_TEST(golden_stop_nonexistent, integration) {
  const SandboxHome home = make_sandbox_home();
  const CommandResult result =
      run_or_fail(zix_command(home).args({"stop", "nosuchid"}), "failed to run zix.sh stop nosuchid");
  check_exit_code("stop_nonexistent", result);
  const auto err = decode_stderr(result);
  check_stderr_token(err, "STOPPED:nosuchid",
                     "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: {}");
}

// Session clean-up on an empty home.
RUNNER_TEST(golden_cleanup_session_empty, integration) {
  const SandboxHome home = make_sandbox_home();
  const CommandResult result =
      run_or_fail(zix_command(home).arg("cleanup-session"), "failed to run zix.sh cleanup-session");
  check_exit_code("cleanup_session_empty", result);
}

// Resuming a session on an empty home.
RUNNER_TEST(golden_session_resume_empty, integration) {
  const SandboxHome home = make_sandbox_home();
  const CommandResult result =
      run_or_fail(zix_command(home).arg("session-resume"), "failed to run zix.sh session-resume");
  check_exit_code("session_resume_empty", result);
}

// `setup` announces the listener and leaves its ready marker under VDQ_HOME.
RUNNER_TEST(golden_setup, integration) {
  const SandboxHome home = make_sandbox_home();
  const CommandResult result =
      run_or_fail(zix_command(home).args({"setup", "testid"}), "failed to run zix.sh setup testid");
  check_exit_code("setup", result);
  const auto err = decode_stderr(result);
  check_stderr_token(err, "READY:testid", "setup stderr should contain 'READY:testid', got: {}");
  GOLDEN_ASSERT(platform::path_exists(home.join(".vdq/zixery/testid/ready")));
}

// A line piped into `deliver` reaches a listener set up in the same home.
RUNNER_TEST(golden_deliver, integration) {
  const SandboxHome home = make_sandbox_home();
  // Only the start of the preparation matters; its result is dropped at once.
  run_or_fail(zix_command(home).args({"setup", "recvr"}), "setup recvr failed");
  const CommandResult result =
      run_or_fail(shell_command(home, "echo 'hello world' | {} deliver recvr senderid"), "deliver failed");
  check_exit_code("deliver", result);
  const auto err = decode_stderr(result);
  check_stderr_token(err, "SENT:recvr", "deliver stderr should contain 'SENT:recvr', got: {}");
  // Clean-up whose every outcome, a failure to start included, is of no interest.
  (void)run_command(zix_command(home).args({"stop", "recvr"}));
}

// Delivering to a listener that does not exist is refused.
RUNNER_TEST(golden_deliver_no_target, integration) {
  const SandboxHome home = make_sandbox_home();
  const CommandResult result =
      run_or_fail(shell_command(home, "echo 'msg' | {} deliver nosuchid fromid"), "deliver_no_target failed");
  check_exit_code("deliver_no_target", result);
  const auto err = decode_stderr(result);
  check_stderr_token(err, "NO_PERCH:nosuchid",
                     "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: {}");
}

// Stopping every listener of an empty home.
RUNNER_TEST(golden_stop_all, integration) {
  const SandboxHome home = make_sandbox_home();
  const CommandResult result =
      run_or_fail(zix_command(home).args({"stop", "--all"}), "failed to run zix.sh stop --all");
  check_exit_code("stop_all", result);
}

int main(int argc, char** argv) {
  return runner::cases::run_tool_suite(std::string(golden::project_dir()), golden::zix_golden_dir(), "golden_", argc, argv);
}
