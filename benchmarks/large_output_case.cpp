// Golden cases whose tool writes a large output, checked the way the golden suite checks its
// cases. benchmarks/large_output_memory.sh and benchmarks/large_stderr_memory.sh measure their
// peak resident size.
//
//   LARGE_OUTPUT_GOLDEN_DIR=<dir with flood.exitcode, flood.stdout> LARGE_OUTPUT_BYTES=<n>
//   large_output_case --exact large_output_passes
//   LARGE_OUTPUT_BYTES=<n> large_output_case --exact large_stderr_fails_its_token_check

#include <cstdlib>
#include <string>

#include "runner/run/register.h"
#include "runner/run/runner_main.h"
#include "runner/cases/checks.h"
#include "runner/cases/command.h"
#include "runner/cases/sandbox_home.h"

RUNNER_TEST(large_output_passes, integration) {
  const char* dir = std::getenv("LARGE_OUTPUT_GOLDEN_DIR");
  const char* bytes = std::getenv("LARGE_OUTPUT_BYTES");
  GOLDEN_ASSERT(dir != nullptr && bytes != nullptr);
  const runner::cases::SandboxHome home = runner::cases::make_sandbox_home();
  const runner::cases::CommandResult result = runner::cases::run_or_fail(
      runner::cases::tool_command(home, FLOOD_WRITER_PATH).arg(bytes).arg(bytes), "failed to run flood_writer");
  runner::cases::check_exit_code_in(dir, "flood", result);
  runner::cases::check_output_in(dir, "flood", result);
  const auto err = runner::cases::decode_stderr(result);
  runner::cases::check_stderr_token(err, "xxxxxxxx", "stderr should hold the flood, got {}");
  GOLDEN_ASSERT(std::string_view(err).size() == std::stoull(bytes));
}

// Standard error only, without the token: the case fails, and its message shows the flood.
RUNNER_TEST(large_stderr_fails_its_token_check, integration) {
  const char* bytes = std::getenv("LARGE_OUTPUT_BYTES");
  GOLDEN_ASSERT(bytes != nullptr);
  const runner::cases::SandboxHome home = runner::cases::make_sandbox_home();
  const runner::cases::CommandResult result = runner::cases::run_or_fail(
      runner::cases::tool_command(home, FLOOD_WRITER_PATH).arg("0").arg(bytes), "failed to run flood_writer");
  const auto err = runner::cases::decode_stderr(result);
  runner::cases::check_stderr_token(err, "READY:testid", "stderr should contain 'READY:testid', got: {}");
}

int main(int argc, char** argv) {
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
