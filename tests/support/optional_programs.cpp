/*
 * Decides whether a test may skip: one function looks for the program on this machine, the other
 * looks for the test in the optional_program_tests table. Both return nothing when all is well and
 * a message otherwise. SKIP_WITHOUT_PROGRAM asks about the table first, so an undeclared test
 * fails even where the program is installed.
 */
#include "tests/support/optional_programs.h"

#include <unistd.h>

#include <cstdlib>

#include "optional_package_tests.h"

namespace e2e {
namespace {

bool is_executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// A name matches itself, or a "Suite.*" pattern matches every test of the suite.
bool names(std::string_view pattern, std::string_view test) {
  // Only the star is dropped, so "Reports.*" does not match "ReportsExtra.Name".
  if (pattern.ends_with(".*")) return test.starts_with(pattern.substr(0, pattern.size() - 1));
  return pattern == test;
}

}  // namespace

std::optional<std::string> missing_program(std::string_view program, std::string_view package) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    // Empty PATH entries are passed over; an unset PATH leaves just the /usr/bin check below.
    if (!directory.empty() && is_executable(std::string(directory) + "/" + std::string(program)))
      return std::nullopt;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (is_executable("/usr/bin/" + std::string(program))) return std::nullopt;
  return std::string(program) + " is not installed (Debian package " + std::string(package) + ")";
}

std::optional<std::string> undeclared_skip(std::string_view program, std::string_view test) {
  for (const OptionalProgramTests& entry : optional_program_tests) {
    // The search goes on after an entry without a match, so a program may have several entries.
    if (program != entry.program) continue;
    std::string_view rest = entry.tests;
    while (!rest.empty()) {
      const auto blank = rest.find(' ');
      if (names(rest.substr(0, blank), test)) return std::nullopt;
      rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
  }
  return std::string(test) + " may skip for want of " + std::string(program) +
         ", but cmake/OptionalPackages.cmake does not name it there";
}

}  // namespace e2e
