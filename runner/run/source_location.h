#pragma once

#include <cstdint>

#if !defined(__clang__)
#include <source_location>
#endif

namespace runner {

/// Where a failure was raised. clang 14 cannot use libstdc++'s <source_location>, so the
/// location is taken from the compiler builtins there and from std::source_location elsewhere.
struct SourceLocation {
  const char* file = "";
  std::uint32_t line = 0;
  std::uint32_t column = 0;

#if defined(__clang__)
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint32_t line = __builtin_LINE(),
                                          std::uint32_t column = __builtin_COLUMN()) noexcept {
    return {file, line, column};
  }
#else
  static constexpr SourceLocation current(
      std::source_location here = std::source_location::current()) noexcept {
    return {here.file_name(), here.line(), here.column()};
  }
#endif
};

}  // namespace runner
