/*
 * Runs a benchmark body either for measurement, giving a completion record, or once as an ordinary
 * case. For a measurement, capture and thread-failure targets are set on the calling thread, the
 * body runs behind the case boundary, and both targets are put back before the outcome is chosen.
 * A skip is decided first, then a failure, and only then are the harness's figures read.
 */
#include "runner/bench/bench.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "runner/run/capture.h"
#include "runner/run/case_threads.h"
#include "runner/run/execute_case.h"
#include "runner/run/failure.h"

namespace runner {
namespace {

// Sets a fresh capture buffer on this thread for the life of one benchmark call and puts the
// previous target back afterwards, also when the call unwinds.
class ScopedCapture {
 public:
  // When disabled, no buffer is made and the thread's current target stays in place.
  explicit ScopedCapture(bool enabled) : previous_(current_capture()) {
    if (enabled) {
      buffer_ = std::make_shared<CaptureBuffer>();
      set_current_capture(buffer_);
    }
  }
  ~ScopedCapture() {
    // The buffer doubles as the mark that the target was changed; the previous target may be null.
    if (buffer_) set_current_capture(std::move(previous_));
  }
  ScopedCapture(const ScopedCapture&) = delete;
  ScopedCapture& operator=(const ScopedCapture&) = delete;

  std::string take() { return buffer_ ? buffer_->take() : std::string(); }

 private:
  std::shared_ptr<CaptureBuffer> previous_;
  std::shared_ptr<CaptureBuffer> buffer_;
};

}  // namespace

CompletionRecord run_benchmark(std::size_t case_id, const CaseDescriptor& desc, bool no_capture,
                               const BenchBudget& budget) {
  BenchHarness harness(BenchHarness::Mode::measuring, budget);
  std::string captured;
  BodyEnding ending;
  {
    ScopedCapture capture(!no_capture);
    // Threads the benchmark starts report how they ended here, as a case's threads do.
    const auto thread_failures = std::make_shared<ThreadFailures>();
    const auto previous_failures = current_thread_failures();
    set_current_thread_failures(thread_failures);
    // The body's own ending is combined with those its threads left in `thread_failures`, so a
    // failure on a started thread counts too.
    ending = with_thread_endings(
        call_at_case_boundary(desc, [&] { return desc.case_function.benchmark(harness); }), *thread_failures);
    set_current_thread_failures(previous_failures);
    // Taken inside the scope, because the buffer belongs to `capture`.
    captured = capture.take();
  }
  // A skipped benchmark's captured output is not passed on.
  if (ending.skip_reason) return skipped_record(case_id, desc, std::move(*ending.skip_reason));

  CaseOutcome outcome = CaseOutcome::failed();
  if (!ending.failure) {
    BenchMeasurements measurements;
    if (harness.summary()) {
      measurements.summary = *harness.summary();
      measurements.throughput = throughput_of(harness.bytes_per_iteration, measurements.summary.median);
    } else {
      // A body that did not measure is summarized as one sample of 0, and throughput is left unset
      // even if it gave a byte count.
      const double never_measured = 0.0;
      measurements.summary = summarize({&never_measured, 1});
    }
    outcome = CaseOutcome::bench_result(measurements);
  }
  return CompletionRecord{case_id, desc, std::move(outcome), std::nullopt, std::move(captured)};
}

// No boundary here: an exception from the body reaches the caller.
CaseResult run_benchmark_as_test(BenchmarkFunction function) {
  BenchHarness harness(BenchHarness::Mode::single);
  return function(harness);
}

}  // namespace runner
