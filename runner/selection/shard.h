#pragma once

#include <cstddef>
#include <vector>

#include "runner/run/case.h"

namespace runner {

/// One process's part of a run spread over several processes (or machines).
struct Shard {
  std::size_t index = 0;  ///< below total
  std::size_t total = 1;  ///< at least 1
};

/// The cases of `selected` that belong to `shard`: case i of the selection belongs to shard
/// i mod total. Round-robin rather than contiguous blocks, so neighbouring cases (often alike
/// in cost) spread over the shards. Order is kept.
std::vector<CaseDescriptor> keep_shard(const std::vector<CaseDescriptor>& selected, Shard shard);

}  // namespace runner
