#include "platform/existing_path.h"
#include "platform/files.h"

namespace platform {

std::variant<std::string, SystemError> resolved_path(const std::string& path) {
  // The parts from `end` on are not there (yet): they are appended as written.
  std::size_t end = path.size();
  for (;;) {
    auto resolved = detail::resolve_existing_path(path.substr(0, end));
    if (auto* found = std::get_if<std::string>(&resolved)) {
      const auto separator = [](char c) { return path_separators.find(c) != std::string_view::npos; };
      // A root comes back with its separator: "/" and "x", not "//x".
      if (end < path.size() && !found->empty() && separator(found->back()) && separator(path[end])) ++end;
      return *found + path.substr(end);
    }
    const SystemError error = std::get<SystemError>(resolved);
    if (error.kind() != "NotFound" && error.kind() != "NotADirectory") return error;
    const std::size_t separator = end == 0 ? std::string::npos : path.find_last_of(path_separators, end - 1);
    if (separator == std::string::npos) return error;
    // A root keeps its separator: "/", "C:\".
    const std::size_t next = separator == 0 || path[separator - 1] == ':' ? separator + 1 : separator;
    if (next >= end) return error;
    end = next;
  }
}

}  // namespace platform
