// run_program for the Windows build, run under Wine: the program starts through the platform
// layer, whose child inherits this process's environment with the overrides on top.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/process.h"
#include "platform/windows/wide_text.h"
#include "tests/support/program_run.h"

namespace e2e {

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options) {
  if (!options.working_directory.empty() || !options.stdin_text.empty())
    throw std::invalid_argument("run_program: no working directory or standard input on Windows");
  // The child inherits this environment, so what must not reach it leaves this process.
  for (const std::string& name : cleaned_variables())
    ::SetEnvironmentVariableW(platform::windows::to_wide(name).c_str(), nullptr);
  platform::ProcessRequest request{program, args, {}};
  if (!options.env.contains("GOLDEN_PENDING_DIR")) request.env.emplace_back("GOLDEN_PENDING_DIR", scratch_pending_dir());
  for (const auto& [name, value] : options.env) {
    if (value) {
      request.env.emplace_back(name, *value);
      continue;
    }
    // A cleaned variable already left this process; any other would still reach the child.
    const std::vector<std::string>& cleaned = cleaned_variables();
    if (std::find(cleaned.begin(), cleaned.end(), name) == cleaned.end())
      throw std::invalid_argument("run_program: cannot remove " + name + " on Windows");
  }
  // A hang fails the test instead of blocking the run.
  request.time_limit = options.time_limit;
  ProgramRun run;
  auto result = platform::run_process(request);
  if (auto* error = std::get_if<platform::SystemError>(&result)) {
    run.err = "start failed: " + error->describe();
    return run;
  }
  const platform::ProcessExit& exit = std::get<platform::ProcessExit>(result);
  run.exit_status = exit.exit_code.value_or(-1);
  run.out = exit.out.to_string();
  run.err = exit.err.to_string();
  run.timed_out = exit.timed_out;
  if (exit.timed_out) run.err += "\n[timed out after " + std::to_string(options.time_limit.count()) + " ms]\n";
  return run;
}

}  // namespace e2e
