#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "runner/run/case.h"
#include "runner/run/config.h"
#include "runner/run/io_result.h"

namespace runner {

/// A selected case with its sequence number in the run.
struct NumberedCase {
  std::size_t case_id = 0;
  CaseDescriptor desc;
};

/// The runner's copies of the selected cases, in registry order, `ignore` cleared where the
/// ignored mode says so. Pure.
std::vector<CaseDescriptor> select_cases(const RunnerConfig& config, Registry registry);

/// The configured seed; else, when shuffling, the wall clock in nanoseconds since the Unix
/// epoch (low 64 bits); else nothing.
std::optional<std::uint64_t> make_shuffle_seed(const RunnerConfig& config);

/// The wall clock as a seed: nanoseconds since the Unix epoch, low 64 bits. A clock that
/// stands before the epoch stops the runner through a failure.
std::uint64_t seed_from_wall_clock(std::chrono::system_clock::time_point now);

/// Reorders the run loop's list of ordinary cases, deterministically for a seed and the names.
void shuffle_cases(std::uint64_t seed, std::vector<NumberedCase>& cases);

/// Prints the selected cases through the listing formatter of the configured format, and one
/// line per case to the log file when there is one. The first output error ends the listing.
IoStatus list_cases(const RunnerConfig& config, Registry registry);

}  // namespace runner
