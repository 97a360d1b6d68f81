#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runner/cli/options.h"

namespace runner {

/// What the scan found: every occurrence of every option row, and the positional arguments.
struct ScannedArguments {
  /// Per row, in command-line order: the value, or nothing for a flag.
  std::array<std::vector<std::optional<std::string>>, option_count> occurrences;
  std::vector<std::string> positionals;

  bool given(Option id) const { return !occurrences[index(id)].empty(); }
  /// The value of an at-most-once value option, when it was given.
  std::optional<std::string> value(Option id) const;
  /// Every value of a repeatable option, in command-line order.
  std::vector<std::string> values(Option id) const;

  static std::size_t index(Option id) { return static_cast<std::size_t>(id); }
};

struct ScanError {
  std::string message;
};

/// Scans the arguments that follow the program name, then checks that no at-most-once option
/// occurred twice. The first problem ends the work and is returned.
std::variant<ScannedArguments, ScanError> scan_arguments(std::span<const std::string> args);

}  // namespace runner
