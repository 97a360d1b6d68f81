// Expands arbitrary capability strings. Input layout: one byte giving the parameter count
// (modulo 10), that many little-endian 32-bit parameters, then the capability bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "runner/terminal/capability_expansion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t wanted = data[0] % 10;
  std::size_t at = 1;
  std::vector<std::int32_t> parameters;
  while (parameters.size() < wanted && at + 4 <= size) {
    const std::uint32_t bits =
        static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
        static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
    parameters.push_back(static_cast<std::int32_t>(bits));
    at += 4;
  }
  const std::string_view capability(reinterpret_cast<const char*>(data) + at, size - at);

  runner::CapabilityVariables variables;
  const auto first = runner::expand_capability(capability, parameters, variables);
  // Output is bounded by the input: no byte can produce more than one padded conversion.
  if (first.ok() && first.value().size() > capability.size() * (runner::max_format_padding + 16))
    std::abort();
  if (!first.ok() && first.error().empty()) std::abort();

  // A fresh expansion of the same input gives the same result.
  runner::CapabilityVariables fresh;
  const auto second = runner::expand_capability(capability, parameters, fresh);
  if (first.ok() != second.ok()) std::abort();
  if (first.ok() ? first.value() != second.value() : first.error() != second.error()) std::abort();
  return 0;
}
