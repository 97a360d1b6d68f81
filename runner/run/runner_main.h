#pragma once

#include <chrono>
#include "runner/run/case.h"
#include "runner/run/config.h"
#include "runner/run/run_hooks.h"

namespace runner {

/// What a suite executable can give the runner beyond the command line: its own hooks (it reads
/// its settings before the run and adds closing lines after the report), run after those of
/// the runner's parts, and settings that tests use to shorten what would otherwise take a minute.
struct RunnerTuning : RunHooks {
  std::chrono::nanoseconds long_running_notice = std::chrono::seconds(60);
};

/// The runner's entry. Reads the command line and the environment, then lists or runs the
/// registry's cases. Returns when everything passed (the process then ends with 0); otherwise
/// ends the process itself with status 101.
void runner_main(Registry registry, int argc, char** argv, const RunnerTuning& tuning = {});

}  // namespace runner
