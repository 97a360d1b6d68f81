#pragma once

#include <cstddef>

#include "runner/run/case.h"
#include "runner/run/config.h"
#include "runner/run/io_result.h"

namespace runner {

/// What a finished run selected and ran, for the lines that follow its report.
struct RunTally {
  std::size_t selected = 0;      ///< cases selected to run
  std::size_t filtered_out = 0;  ///< registered cases the selection left out
  std::size_t finished = 0;      ///< cases reported, whatever their outcome
  std::size_t ignored = 0;
  /// should-panic cases that passed: they failed as expected, possibly before some of their checks
  std::size_t passed_by_failing = 0;
};

/// Runs the cases with the report the configuration asks for. True when no case failed.
/// `tally`, when given, receives what the run selected and ran.
IoResult<bool> console_run(const RunnerConfig& config, Registry registry, RunTally* tally = nullptr);

/// Whether the pretty and terse reports colour their words; automatic colour also needs NO_COLOR
/// unset or empty.
bool use_colour(const RunnerConfig& config);

}  // namespace runner
