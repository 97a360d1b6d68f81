#pragma once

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

/// Reorders the run loop's list of ordinary cases, deterministically for a seed and the names.
void shuffle_cases(std::uint64_t seed, std::vector<NumberedCase>& cases);

/// Prints the selected cases through the listing formatter of the configured format.
IoStatus list_cases(const RunnerConfig& config, Registry registry);

}  // namespace runner
