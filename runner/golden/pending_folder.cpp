#include "runner/golden/pending_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "runner/golden/golden_suite.h"

namespace runner::golden {
namespace {

bool is_separator(char c) { return platform::path_separators.find(c) != std::string_view::npos; }

// The path made absolute (against the current folder) and resolved, links followed; as written
// when it cannot be resolved.
std::string leads_to(const std::string& path) {
  std::error_code failed;
  const std::u8string absolute =
      std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())), failed).lexically_normal().u8string();
  std::string text = failed ? path : std::string(absolute.begin(), absolute.end());
  const auto resolved = platform::resolved_path(text);
  if (const auto* found = std::get_if<std::string>(&resolved)) text = *found;
  while (text.size() > 1 && is_separator(text.back()) && text[text.size() - 2] != ':') text.pop_back();
  return text;
}

// Whether `path` is `folder` or lies inside it; both resolved.
bool is_or_inside(const std::string& path, const std::string& folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || is_separator(path[folder.size()]) || is_separator(folder.back());
}

// Whether `pending`, inside the project, lies in one of its build folders.
bool inside_build_folder(const std::string& pending, const std::string& project, const PendingFolderBounds& bounds) {
  // A known build folder counts only inside the project: a project that lies in a build folder
  // (a fixture made by a test) is still a source tree.
  for (const std::string& build_dir : bounds.build_dirs) {
    const std::string build = leads_to(build_dir);
    if (build != project && is_or_inside(build, project) && is_or_inside(pending, build)) return true;
  }
  // The folders from the project's down to the pending folder's.
  std::size_t end = project.size();
  bool top_level = true;
  while (end < pending.size()) {
    const std::size_t start = end + 1;
    end = pending.find_first_of(platform::path_separators, start);
    if (end == std::string::npos) end = pending.size();
    const std::string name = pending.substr(start, end - start);
    if (top_level && (name == "build" || name.starts_with("build-"))) return true;
    top_level = false;
    if (platform::path_exists(join_golden_path(pending.substr(0, end), "CMakeCache.txt"))) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> pending_folder_refusal(const std::string& pending_dir, const PendingFolderBounds& bounds) {
  const std::string pending = leads_to(pending_dir);
  const std::string project = leads_to(bounds.project_dir);
  const std::string shown = "the pending folder " + display_text(pending_dir);
  for (const std::string& golden_dir : bounds.golden_dirs) {
    const bool relative = !golden_dir.empty() && !is_separator(golden_dir.front()) &&
                          !(golden_dir.size() > 1 && golden_dir[1] == ':');
    const std::string golden = leads_to(relative ? join_golden_path(bounds.project_dir, golden_dir) : golden_dir);
    if (is_or_inside(pending, golden))
      return shown + " lies in the golden folder " + display_text(golden) +
             ": proposals there would overwrite golden files";
  }
  if (is_or_inside(pending, project) && !inside_build_folder(pending, project, bounds))
    return shown + " lies in the source tree of the project " + display_text(project) +
           " (outside a build folder): proposals there would overwrite the project's files";
  return std::nullopt;
}

}  // namespace runner::golden
