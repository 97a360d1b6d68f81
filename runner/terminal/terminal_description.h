#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace runner {

/// A terminal description as read from a compiled terminfo file. Only present capabilities are
/// stored; strings hold their bytes without the terminating NUL.
struct TerminalDescription {
  std::vector<std::string> names;
  std::map<std::string, bool, std::less<>> booleans;  ///< only true values
  std::map<std::string, std::uint32_t, std::less<>> numbers;
  std::map<std::string, std::string, std::less<>> strings;

  bool operator==(const TerminalDescription&) const = default;
};

}  // namespace runner
