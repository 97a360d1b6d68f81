// Capturing a child's two outputs against reading the same bytes once.
//
// The child (flood_writer) writes N bytes to each of standard output and standard error,
// alternating 64 KiB chunks. run_process captures both into memory. The baselines start the
// same child writing all 2N bytes to one pipe and read them once: into one reused small buffer
// (the pure cost of the transfer), and into one fresh buffer of the final size (every byte
// read once into memory, which is what capturing cannot do better than).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

std::size_t bytes_of(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) << 20; }

void capture_both_streams(benchmark::State& state) {
  const std::string size = std::to_string(bytes_of(state));
  for (auto _ : state) {
    auto result = platform::run_process({FLOOD_WRITER_PATH, {size, size}, {}});
    auto& exit = std::get<platform::ProcessExit>(result);
    if (exit.out.size() + exit.err.size() != 2 * bytes_of(state)) state.SkipWithError("short capture");
    benchmark::DoNotOptimize(exit.out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * bytes_of(state)));
}

// Reads the whole output of one child into `sink`, which returns where the next read goes.
template <class Sink>
std::size_t read_child(std::size_t total, Sink sink) {
  const std::string command = std::string(FLOOD_WRITER_PATH) + " " + std::to_string(total) + " 0";
  FILE* child = ::popen(command.c_str(), "r");
  const int fd = ::fileno(child);
  std::size_t got = 0;
  for (;;) {
    const auto [at, room] = sink(got);
    const ssize_t n = ::read(fd, at, room);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::pclose(child);
  return got;
}

void read_once_discarding(benchmark::State& state) {
  const std::size_t total = 2 * bytes_of(state);
  std::vector<char> buffer(std::size_t{1} << 18);
  for (auto _ : state) {
    const std::size_t got = read_child(total, [&](std::size_t) {
      return std::pair{buffer.data(), buffer.size()};
    });
    if (got != total) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

void read_once_into_memory(benchmark::State& state) {
  const std::size_t total = 2 * bytes_of(state);
  for (auto _ : state) {
    std::unique_ptr<char[]> buffer(new char[total + 1]);
    const std::size_t got = read_child(total, [&](std::size_t at) {
      return std::pair{buffer.get() + at, total + 1 - at};
    });
    if (got != total) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}

// Sizes in MiB per stream.
BENCHMARK(capture_both_streams)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_once_into_memory)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(read_once_discarding)->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
