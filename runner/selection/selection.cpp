// Placeholder until selection lands: every registered case, in registry order.
#include "runner/selection/selection.h"

namespace runner {

std::vector<CaseDescriptor> select_cases(const RunnerConfig&, Registry registry) {
  std::vector<CaseDescriptor> copies;
  for (const CaseDescriptor* desc : registry) copies.push_back(*desc);
  return copies;
}

std::optional<std::uint64_t> make_shuffle_seed(const RunnerConfig& config) { return config.shuffle_seed; }

void shuffle_cases(std::uint64_t, std::vector<NumberedCase>&) {}

IoStatus list_cases(const RunnerConfig&, Registry) { return {}; }

}  // namespace runner
