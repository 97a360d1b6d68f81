#pragma once

#include <string>

#include "runner/time/time_limits.h"

namespace runner {

/// The shortest decimal text that reads back to the same double, never with an exponent and
/// without trailing zeros or a decimal point when integral: "1", "0.5", "0.000123", "1500".
std::string plain_decimal(double value);

/// A duration in seconds: whole seconds plus the remaining nanoseconds / 1e9. Adding the two
/// parts (rather than dividing the whole count) is what the machine-readable reports promise.
double duration_seconds(Duration duration);

}  // namespace runner
