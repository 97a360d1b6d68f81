// Measures one fixed workload with the benchmark harness and prints the median, so that the
// harness's repeatability can be checked by running this program several times.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "runner/bench/bench.h"
#include "runner/bench/harness.h"

namespace {

// FNV-1a over a 64 KiB buffer: a serial dependency chain with no memory-bound surprises.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3u;
  }
  return hash;
}

}  // namespace

int main() {
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 31 + 7);

  runner::BenchHarness harness(runner::BenchHarness::Mode::measuring);
  harness.bytes_per_iteration = buffer.size();
  harness.iter([&] { return fnv1a(runner::opaque(buffer)); });

  const runner::Summary& s = *harness.summary();
  runner::BenchMeasurements measurements{s, runner::throughput_of(harness.bytes_per_iteration, s.median)};
  std::printf("fnv1a_64k: bench: %s\n", runner::bench_text(measurements).c_str());
  std::printf("median_ns=%.1f mad_percent=%.2f samples_sum_ns=%.0f\n", s.median,
              s.median_absolute_deviation_percent, s.sample_sum);
  return 0;
}
