// Cost of the machine-readable reports on large captured output: the JSON escaping, and the
// XML clean-up plus CDATA wrapping, per byte of a case's output.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/utf8.h"
#include "runner/formatters/json_escape.h"
#include "runner/formatters/xml_text.h"

namespace {

// Log-like output: short lines, some quotes, tabs, an escape sequence now and then.
std::string captured_output(std::size_t size) {
  const std::string line = "step 17\tread \"config.json\" -> ok \x1b[32mdone\x1b[0m ]]> <?x\n";
  std::string out;
  while (out.size() < size) out += line;
  out.resize(size);
  return out;
}

void BM_JsonEscape(benchmark::State& state) {
  const std::string output = captured_output(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string escaped = runner::json_escape(platform::decode_utf8_lossy(output));
    benchmark::DoNotOptimize(escaped);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_JsonEscape)->Arg(4 << 10)->Arg(1 << 20);

void BM_XmlCdata(benchmark::State& state) {
  const std::string output = captured_output(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string wrapped = runner::cdata_wrap(runner::xml_safe_text(output));
    benchmark::DoNotOptimize(wrapped);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_XmlCdata)->Arg(4 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
