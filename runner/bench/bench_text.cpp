/*
 * Turns benchmark figures into the text of a result line, and holds the integer conversions that
 * text and throughput share. Values are reduced to whole numbers by a saturating cast, grouped in
 * thousands, and then set in a padded column.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runner/bench/bench.h"

namespace runner {
namespace {

template <class... Args>
void append_formatted(std::string& out, const char* format, Args... args) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  if (length < 0) return;
  // The reported length leaves out the terminator, so exactly 64 characters do not fit either.
  if (static_cast<std::size_t>(length) < sizeof buffer) {
    out.append(buffer, static_cast<std::size_t>(length));
    return;
  }
  // Only a huge double with "%.2f" gets here.
  std::string wide(static_cast<std::size_t>(length) + 1, '\0');
  // The string has one extra character for the terminator, which pop_back then removes.
  std::snprintf(wide.data(), wide.size(), format, args...);
  wide.pop_back();
  out += wide;
}

}  // namespace

std::uint64_t saturating_unsigned(double value) {
  if (!(value >= 0)) return 0;  // also NaN
  // The constant is 2^64, the first double too large for the type; casting it or anything above
  // would be undefined.
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

std::uint64_t throughput_of(std::uint64_t bytes_per_iteration, double median_ns) {
  // For 4096 bytes and a median of 2000.9 ns this is 4096000 / 2000 = 2048.
  return bytes_per_iteration * 1000 / std::max<std::uint64_t>(1, saturating_unsigned(median_ns));
}

std::string thousands_text(double n) {
  std::string out;
  bool started = false;
  for (const double power : {1e9, 1e6, 1e3}) {
    // Once a group is written, the lower ones must follow even when zero: 1000005 gives "1,",
    // "000,", then "005.00".
    if (started || n / power >= 1) {
      const std::uint64_t group = saturating_unsigned(n) / static_cast<std::uint64_t>(power);
      append_formatted(out, started ? "%03llu" : "%llu", static_cast<unsigned long long>(group));
      out += ',';
      started = true;
    }
    // Keeps what is below this group: 1234567.89 becomes 234567.89 after the millions and 567.89
    // after the thousands.
    n = std::fmod(n, power);
  }
  append_formatted(out, started ? "%06.2f" : "%.2f", n);
  return out;
}

std::string bench_text(const BenchMeasurements& measurements) {
  const Summary& summary = measurements.summary;
  const std::string median = thousands_text(summary.median);
  std::string out;
  // A median wider than 14 characters is kept whole and pushes the rest of the line right.
  if (median.size() < 14) out.assign(14 - median.size(), ' ');
  out += median;
  out += " ns/iter (+/- ";
  out += thousands_text(summary.maximum - summary.minimum);
  out += ')';
  if (measurements.throughput != 0) {
    out += " = ";
    out += std::to_string(measurements.throughput);
    out += " MB/s";
  }
  return out;
}

}  // namespace runner
