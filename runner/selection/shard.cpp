/*
 * Starts at the shard's index and strides by total, copying each case it lands on.
 */
#include "runner/selection/shard.h"

namespace runner {

std::vector<CaseDescriptor> keep_shard(const std::vector<CaseDescriptor>& selected, Shard shard) {
  std::vector<CaseDescriptor> kept;
  // The division rounds down, so the extra one covers a remainder: 9 cases over 4 shards reserve
  // 3.
  kept.reserve(selected.size() / shard.total + 1);
  for (std::size_t i = shard.index; i < selected.size(); i += shard.total) kept.push_back(selected[i]);
  return kept;
}

}  // namespace runner
