/*
 * Runs the selected cases and reports their progress as events. Each case yields one completion
 * record through a shared channel, whether it ran on a worker thread, on the calling thread or was
 * ignored, so the loops below treat all of them alike. The calling thread alone starts cases,
 * receives records, joins workers and reports. Ordinary cases come first, one at a time or several
 * together, then measured benchmarks one by one. An error from the report ends the run early.
 */
#include "runner/run/run_cases.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "runner/bench/bench.h"
#include "runner/run/channel.h"
#include "runner/run/execute_case.h"
#include "runner/run/failure.h"
#include "runner/run/report_gate.h"
#include "runner/selection/selection.h"
#include "runner/selection/shard.h"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;
using CompletionChannel = Channel<CompletionRecord>;

/// A started worker. `ended_by_failure` is set when a failure escaped the worker after its
/// record was sent.
struct Worker {
  std::thread thread;
  // Shared with the thread, so the flag stays valid when the worker is detached and this struct is
  // gone.
  std::shared_ptr<std::atomic<bool>> ended_by_failure;
};

// An entry outlives its case: it is dropped when its deadline passes, not when the case finishes.
struct LongRunWatch {
  std::size_t case_id;
  CaseDescriptor desc;
  Clock::time_point deadline;
};

void run_case_body(std::size_t case_id, const CaseDescriptor& desc, const RunnerConfig& config,
                   const std::shared_ptr<CompletionChannel>& channel) {
  execute_case(case_id, desc, !config.no_capture, config.time_limits,
               [&](CompletionRecord record) { channel->send(std::move(record)); });
  // Runs after the record was sent, so a failure raised here can no longer change that record;
  // join_worker corrects it.
  run_thread_exit_work();
}

/// Starts one case. Returns its worker, or nothing when the case completed without one.
///
/// The configuration is shared with the workers: one abandoned by fail-fast may outlive the run.
std::optional<Worker> start_case(const std::shared_ptr<const RunnerConfig>& shared_config, bool force_ignore,
                                 std::size_t case_id, const CaseDescriptor& desc,
                                 const std::shared_ptr<CompletionChannel>& channel) {
  const RunnerConfig& config = *shared_config;
  // Tested before the benchmark branch, so an ignored benchmark is not measured. A record is sent
  // even so, because the caller waits for one per case.
  if (force_ignore || desc.ignore) {
    channel->send(CompletionRecord{case_id, desc, CaseOutcome::ignored(), std::nullopt, {}});
    return std::nullopt;
  }
  if (desc.is_benchmark() && config.run_benchmarks) {
    // Measured on the calling thread; the record is already in the channel when the caller
    // receives.
    channel->send(run_benchmark(case_id, desc, config.no_capture));
    return std::nullopt;
  }
  auto ended_by_failure = std::make_shared<std::atomic<bool>>(false);
  try {
    // Captures copies and shared pointers only, since a detached worker may go on after run_cases
    // has returned.
    std::thread thread([case_id, desc, shared_config, channel, ended_by_failure] {
      set_current_thread_name(std::string(desc.name));
      try {
        run_case_body(case_id, desc, *shared_config, channel);
      } catch (...) {
        // An exception leaving a thread's function would end the process, so it is kept as a flag.
        ended_by_failure->store(true);
      }
    });
    return Worker{std::move(thread), std::move(ended_by_failure)};
  } catch (const std::system_error& error) {
    // Only a shortage of threads falls through to the fallback below; another error is raised as a
    // failure.
    if (error.code() != std::errc::resource_unavailable_try_again) {
      fail("failed to spawn thread to run test: " + std::string(error.what()));
    }
  }
  // The platform is out of threads: run the case here instead.
  try {
    run_case_body(case_id, desc, config, channel);
  } catch (...) {
  }
  return std::nullopt;
}

/// Joins a worker after its record arrived; a failure after reporting success, or after
/// skipping, fails the case (a failure wins over a skip).
void join_worker(std::optional<Worker>& worker, CompletionRecord& record) {
  if (!worker) return;
  // The join has to come before the flag is read: the worker may set it after its record has
  // already arrived.
  worker->thread.join();
  if (!worker->ended_by_failure->load()) return;
  // A record that already counts as failed keeps its own outcome and message.
  if (record.outcome.kind == OutcomeKind::ok)
    record.outcome = CaseOutcome::failed_with_message("panicked after reporting success");
  else if (record.outcome.kind == OutcomeKind::ignored)
    record.outcome = CaseOutcome::failed_with_message("panicked after skipping");
}

bool stops_fail_fast(const RunnerConfig& config, const CompletionRecord& record) {
  return config.fail_fast && record.outcome.is_failure();
}

}  // namespace

IoStatus run_cases(const RunnerConfig& config, Registry registry, const EventSink& report) {
  // Takes the gate for one event at a time, so a termination request can close it between two
  // events.
  const auto sink = [&report](RunEvent run_event) {
    const ReportGate open;
    return report(std::move(run_event));
  };
  std::vector<CaseDescriptor> selected = select_cases(config, registry);
  if (config.shard) selected = keep_shard(selected, *config.shard);

  std::vector<NumberedCase> cases;
  std::vector<NumberedCase> benchmarks;
  // Ids follow selection order across both lists and are fixed before shuffling. With measuring
  // on, a case, a benchmark and a case get 0, 1 and 2.
  std::size_t next_case_id = 0;
  for (CaseDescriptor& desc : selected) {
    // Outside benchmark mode a benchmark function runs as an ordinary, unpadded case.
    const bool measured = desc.is_benchmark() && config.run_benchmarks;
    desc.name_padding = measured ? NamePadding::pad_on_right : NamePadding::none;
    (measured ? benchmarks : cases).push_back(NumberedCase{next_case_id++, std::move(desc)});
  }

  // Cases dropped by the shard count as filtered out too: 10 registered with 3 cases and 1
  // benchmark kept gives 6.
  RUNNER_TRY(sink(event::FilteredOutCount{registry.size() - cases.size() - benchmarks.size()}));
  const std::optional<std::uint64_t> seed = make_shuffle_seed(config);
  RUNNER_TRY(sink(event::RunStarting{cases.size() + benchmarks.size(), seed}));

  const std::size_t concurrency = effective_thread_count(config);
  // Only ordinary cases are shuffled; benchmarks keep their selection order.
  if (seed) shuffle_cases(*seed, cases);
  std::deque<NumberedCase> queue(std::make_move_iterator(cases.begin()), std::make_move_iterator(cases.end()));
  // With tests disabled, the cases are still reported, as ignored.
  const bool force_ignore = !config.tests_enabled;
  const auto shared_config = std::make_shared<const RunnerConfig>(config);

  // Shared with the workers, so that the late sends of workers abandoned by fail-fast still
  // find an open channel.
  auto channel = std::make_shared<CompletionChannel>();

  if (concurrency == 1) {
    for (NumberedCase& next : queue) {
      RUNNER_TRY(sink(event::CaseStarting{next.desc}));
      std::optional<Worker> worker = start_case(shared_config, force_ignore, next.case_id, next.desc, channel);
      CompletionRecord record = channel->receive();
      join_worker(worker, record);
      // Decided before the record is moved into the event. The failing case is still reported
      // before the run stops.
      const bool stop = stops_fail_fast(config, record);
      RUNNER_TRY(sink(event::CaseFinished{std::move(record)}));
      if (stop) return {};
    }
  } else {
    // An entry without a worker is a case that completed on this thread and whose record has not
    // been received yet.
    std::map<std::size_t, std::optional<Worker>> running_cases;
    std::deque<LongRunWatch> watch;
    std::size_t pending = 0;
    // A serial case starts once nothing else runs, and nothing starts beside it.
    std::optional<std::size_t> serial_running;
    // Workers still running when the run stops early are left to finish on their own.
    struct Abandon {
      std::map<std::size_t, std::optional<Worker>>& running;
      // Destroying a joinable std::thread terminates the process. This object is declared after
      // the map, so it is destroyed first and detaches what is left.
      ~Abandon() {
        for (auto& [id, worker] : running)
          if (worker && worker->thread.joinable()) worker->thread.detach();
      }
    } abandon{running_cases};

    while (pending > 0 || !queue.empty()) {
      while (!serial_running && pending < concurrency && !queue.empty()) {
        // A serial case at the front also holds back those behind it. With 2 cases pending of 4
        // allowed, nothing starts until both records are in; then it runs alone.
        if (queue.front().desc.serial && pending > 0) break;
        NumberedCase next = std::move(queue.front());
        if (next.desc.serial) serial_running = next.case_id;
        queue.pop_front();
        // Every case gets the same allowance, so deadlines never decrease along the queue and the
        // front entry is the next one due.
        const Clock::time_point deadline = Clock::now() + config.long_running_notice;
        RUNNER_TRY(sink(event::CaseStarting{next.desc}));
        running_cases[next.case_id] = start_case(shared_config, force_ignore, next.case_id, next.desc, channel);
        watch.push_back(LongRunWatch{next.case_id, next.desc, deadline});
        ++pending;
      }

      std::optional<CompletionRecord> record;
      while (!record) {
        // Waits no longer than the next deadline. An empty result means that it passed first, so
        // the loop gives the notices due and waits again.
        record = watch.empty() ? std::optional(channel->receive()) : channel->receive_until(watch.front().deadline);
        const Clock::time_point now = Clock::now();
        while (!watch.empty() && watch.front().deadline <= now) {
          // A finished case has left the map and gets no notice. One whose record has just arrived
          // is still in it, so its notice precedes its result.
          if (running_cases.contains(watch.front().case_id))
            RUNNER_TRY(sink(event::CaseRunningLong{watch.front().desc}));
          watch.pop_front();
        }
      }

      if (serial_running == record->case_id) serial_running.reset();
      auto entry = running_cases.find(record->case_id);
      std::optional<Worker> worker = std::move(entry->second);
      // Erased before joining, so that Abandon no longer sees this worker.
      running_cases.erase(entry);
      join_worker(worker, *record);
      --pending;
      const bool stop = stops_fail_fast(config, *record);
      RUNNER_TRY(sink(event::CaseFinished{std::move(*record)}));
      if (stop) return {};
    }
  }

  if (config.run_benchmarks) {
    for (NumberedCase& bench : benchmarks) {
      RUNNER_TRY(sink(event::CaseStarting{bench.desc}));
      // Passes false because disabling tests does not apply to benchmarks; a benchmark's own
      // ignore mark still does.
      std::optional<Worker> worker = start_case(shared_config, false, bench.case_id, bench.desc, channel);
      CompletionRecord record = channel->receive();
      join_worker(worker, record);
      RUNNER_TRY(sink(event::CaseFinished{std::move(record)}));
    }
  }
  return {};
}

}  // namespace runner
