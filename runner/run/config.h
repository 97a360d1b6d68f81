#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/time/time_limits.h"

namespace runner {

enum class IgnoredMode { exclude, include, only };
enum class ColorChoice { auto_detect, always, never };
enum class ReportFormat { pretty, terse, json, junit };

/// All runner settings. Filled once by parse_command_line and never changed afterwards.
struct RunnerConfig {
  bool list = false;
  std::vector<std::string> filters;
  bool exact = false;
  std::vector<std::string> skip;
  IgnoredMode ignored_mode = IgnoredMode::exclude;
  bool exclude_should_panic = false;
  bool tests_enabled = true;
  bool run_benchmarks = false;
  bool force_run_in_process = false;  ///< accepted; cases always run in-process anyway
  bool fail_fast = false;
  bool no_capture = false;
  bool show_output = false;
  std::optional<std::string> logfile;
  std::optional<std::size_t> test_threads;  ///< never 0
  ColorChoice color = ColorChoice::auto_detect;
  ReportFormat format = ReportFormat::pretty;
  bool shuffle = false;
  std::optional<std::uint64_t> shuffle_seed;
  std::optional<TimeLimits> time_limits;
  /// When the run loop notices a case that is still running. Not an option: a suite executable
  /// may shorten it (RunnerTuning), which the runner's own tests do.
  std::chrono::nanoseconds long_running_notice = std::chrono::seconds(60);
};

inline constexpr const char* thread_count_variable = "GOLDEN_THREADS";

/// The number of worker threads, at least 1: test_threads, else GOLDEN_THREADS (read afresh on
/// every call; a malformed value stops the runner), else the processors available, else 1.
std::size_t effective_thread_count(const RunnerConfig& config);

}  // namespace runner
