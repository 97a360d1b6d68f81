#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "runner/run/case.h"
#include "runner/run/io_result.h"
#include "runner/run/outcome.h"

namespace runner {

namespace event {
struct FilteredOutCount {
  std::size_t count = 0;
};
struct RunStarting {
  std::size_t case_count = 0;
  std::optional<std::uint64_t> shuffle_seed;
};
struct CaseStarting {
  CaseDescriptor desc;
};
struct CaseRunningLong {
  CaseDescriptor desc;
};
struct CaseFinished {
  CompletionRecord record;
};
}  // namespace event

/// What run_cases hands to its sink, one at a time, on the calling thread.
using RunEvent = std::variant<event::FilteredOutCount, event::RunStarting, event::CaseStarting,
                              event::CaseRunningLong, event::CaseFinished>;

/// Takes one event; an I/O error ends the run.
using EventSink = std::function<IoStatus(RunEvent)>;

}  // namespace runner
