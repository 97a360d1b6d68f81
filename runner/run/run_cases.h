#pragma once

#include "runner/run/case.h"
#include "runner/run/config.h"
#include "runner/run/io_result.h"
#include "runner/run/run_events.h"

namespace runner {

/// Runs the selected cases, at most effective_thread_count at once, and delivers the run's
/// events to `sink` on the calling thread. Returns the first I/O error the sink reports.
IoStatus run_cases(const RunnerConfig& config, Registry registry, const EventSink& sink);

}  // namespace runner
