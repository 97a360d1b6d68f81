#include "runner/cases/paths.h"

#include <algorithm>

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
  const std::string prefix = join_path(tool_suite().project_dir(), "");
  if (path.starts_with(prefix) && path.size() > prefix.size()) return std::string(path.substr(prefix.size()));
  return std::string(path);
}

std::string to_forward_slashes(std::string_view path) {
  std::string text = display_path(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace runner::cases
