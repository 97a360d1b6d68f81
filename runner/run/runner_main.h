#pragma once

#include <chrono>
#include <functional>

#include "runner/run/case.h"
#include "runner/run/config.h"

namespace runner {

/// Settings a suite executable can give the runner beyond the command line; tests use them to
/// shorten what would otherwise take a minute.
struct RunnerTuning {
  std::chrono::nanoseconds long_running_notice = std::chrono::seconds(60);
  /// Called on the main thread once per run, after the command line is read and before any
  /// case starts; a suite reads its own settings here. A failure it raises stops the runner
  /// with status 101, as a malformed variable of the runner's does. Not called for the help
  /// text or a listing.
  std::function<void()> before_run;
  /// Called on the main thread once a run's report is complete, whether cases failed or not,
  /// before the process ends; a suite adds its own closing lines here. Not called for the help
  /// text, a listing or a run that stopped early.
  std::function<void(const RunnerConfig&)> after_report;
};

/// The runner's entry. Reads the command line and the environment, then lists or runs the
/// registry's cases. Returns when everything passed (the process then ends with 0); otherwise
/// ends the process itself with status 101.
void runner_main(Registry registry, int argc, char** argv, const RunnerTuning& tuning = {});

}  // namespace runner
