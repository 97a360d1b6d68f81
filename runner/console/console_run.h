#pragma once

#include "runner/run/case.h"
#include "runner/run/config.h"
#include "runner/run/io_result.h"

namespace runner {

/// Runs the cases with the report the configuration asks for. True when no case failed.
IoResult<bool> console_run(const RunnerConfig& config, Registry registry);

/// Whether the pretty and terse reports colour their words.
bool use_colour(const RunnerConfig& config);

}  // namespace runner
