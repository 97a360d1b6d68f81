#pragma once

// UTF-8 inside the program, UTF-16 at every Windows call.

#include <optional>
#include <string>
#include <string_view>

namespace platform::windows {

/// UTF-16 for a system call; invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view utf8);

/// The UTF-8 form of system text, or nothing when it holds an unpaired surrogate.
std::optional<std::string> to_utf8(std::wstring_view wide);

/// The UTF-8 form of system text with each unpaired surrogate replaced by U+FFFD.
std::string to_utf8_lossy(std::wstring_view wide);

}  // namespace platform::windows
