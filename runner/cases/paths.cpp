/*
 * Works on paths as plain strings, except that leads_inside has the platform resolve both ends
 * before it compares them.
 */
#include "runner/cases/paths.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/utf8.h"
#include "runner/cases/tool_suite.h"

namespace runner::cases {

std::string join_path(std::string_view base, std::string_view relative) {
  std::string joined(base);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += relative;
  return joined;
}

std::string display_path(std::string_view path) { return platform::decode_utf8_lossy(path); }

std::string forward_slash_bytes(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string project_relative(std::string_view path) {
  // The empty second piece makes the prefix end in a slash, so that `/work/app` does not claim
  // `/work/apples/x`. A path equal to the prefix comes back unchanged rather than empty.
  const std::string prefix = join_path(tool_suite().project_dir(), "");
  if (path.starts_with(prefix) && path.size() > prefix.size()) return std::string(path.substr(prefix.size()));
  return std::string(path);
}

std::string to_forward_slashes(std::string_view path) {
  std::string text = display_path(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::variant<bool, platform::SystemError> leads_inside(const std::string& dir, std::string_view relative) {
  // The folder is resolved too, since a link in `dir` itself would otherwise make the two texts
  // differ from the start.
  const auto outer = platform::resolved_path(dir);
  if (const auto* error = std::get_if<platform::SystemError>(&outer)) return *error;
  const auto inner = platform::resolved_path(join_path(dir, relative));
  if (const auto* error = std::get_if<platform::SystemError>(&inner)) return *error;
  const std::string& folder = std::get<std::string>(outer);
  const std::string& path = std::get<std::string>(inner);
  if (!path.starts_with(folder)) return false;
  // "/home/case" holds "/home/case/x", not "/home/cases".
  const auto separator = [](char c) { return platform::path_separators.find(c) != std::string_view::npos; };
  // The size test comes first and keeps the index in range. The last test serves a folder such as
  // `/`, where `/etc` has no separator at index 1.
  return path.size() == folder.size() || separator(path[folder.size()]) || (!folder.empty() && separator(folder.back()));
}

}  // namespace runner::cases
