/*
 * Looks for an executable file in each directory of PATH and then in /usr/bin, and returns the
 * text of a skip message when neither has it.
 */
#include "tests/e2e/optional_programs.h"

#include <unistd.h>

#include <cstdlib>

namespace e2e {
namespace {

bool is_executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

}  // namespace

std::optional<std::string> missing_program(std::string_view program, std::string_view package) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  for (;;) {
    const auto colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    // Empty entries, as between the colons of "/bin::/sbin", are passed over instead of standing
    // for the current directory.
    if (!directory.empty() && is_executable(std::string(directory) + "/" + std::string(program)))
      return std::nullopt;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  if (is_executable("/usr/bin/" + std::string(program))) return std::nullopt;
  return std::string(program) + " is not installed (Debian package " + std::string(package) + ")";
}

}  // namespace e2e
