#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runner/run/config.h"

namespace runner {

/// How a run ended, for the code that adds closing lines below its report.
struct RunEnd {
  /// Every registered case was selected and finished: no filter, shard, ignored case or early end.
  bool every_case_ran = false;
  /// Every case passed, and none by failing as it was expected to (such a case failed somewhere,
  /// maybe before some of its checks ran).
  bool all_passed = false;
  /// The name of every registered case, selected or not.
  std::vector<std::string> registered_cases;
};

/// The points of a run where code beyond the run core joins in: a suite's own settings and
/// closing lines, and the parts of the runner that the core knows only through these (golden
/// files). Each is optional.
struct RunHooks {
  /// On the main thread once per run, after the command line is read and before any case
  /// starts. A failure it raises stops the runner with status 101, as a malformed variable of
  /// the runner's does. Not called for the help text or a listing.
  std::function<void()> before_run;
  /// On each case's own thread, before the case's body.
  std::function<void()> before_each_case;
  /// On each case's own thread, after its body, when the case passed (not for a failure, a
  /// skip or a case that exceeded its time limit).
  std::function<void()> after_each_passed_case;
  /// On the main thread once a run's report is complete, whether cases failed or not, before
  /// the process ends. Not called for the help text, a listing or a run that stopped early.
  /// Closing lines go through write_after_report.
  std::function<void(const RunnerConfig&, const RunEnd&)> after_report;
};

/// Adds hooks to every later run of this process, after those added before. A part of the
/// runner adds its own when a suite first uses it (at static initialisation or before
/// runner_main); runner_main adds the suite's own (RunnerTuning) last.
void add_run_hooks(RunHooks hooks);

/// Each hook of its kind that was added, in the order they were added.
void run_before_run_hooks();
void run_before_each_case_hooks();
void run_after_each_passed_case_hooks();
void run_after_report_hooks(const RunnerConfig& config, const RunEnd& end);

}  // namespace runner
