/*
 * Settles which project a command works on and which folders its proposals come from, then screens
 * those folders. Explicit options win over the environment variable, which wins over a fixed
 * folder below the project. The screening step takes the settled result, so it must run after the
 * search has succeeded.
 */
#include "tools/golden_review/project_folders.h"

#include "platform/env.h"
#include "platform/files.h"
#include "platform/replacement_name.h"
#include "runner/golden/golden_folders_record.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/pending_folder.h"
#include "runner/golden/golden_update.h"

namespace golden_review {
namespace {

// Climbs one component a turn: from "/a/b" it tests "/a/b", then "/a/", then "/". Trailing
// separators are dropped before the last name is cut off, or the cut would remove nothing. A bare
// root has no name left to cut, which ends the loop.
std::optional<std::string> nearest_repository(std::string dir) {
  for (;;) {
    if (platform::path_exists(runner::golden::join_golden_path(dir, ".git"))) return dir;
    while (dir.size() > 1 && platform::path_separators.find(dir.back()) != std::string_view::npos) dir.pop_back();
    const std::size_t start = platform::file_name_start(dir);
    if (start == 0 || start >= dir.size()) return std::nullopt;
    dir.resize(start);
  }
}

}  // namespace

std::variant<ProjectFolders, std::string> find_project_folders(const ReviewOptions& options,
                                                               const std::string& current_dir) {
  ProjectFolders found;
  if (options.project) {
    found.project = *options.project;
  } else if (std::optional<std::string> repository = nearest_repository(current_dir)) {
    found.project = *repository;
  } else {
    return "no project found: no folder from " + runner::golden::display_text(current_dir) +
           " up holds .git; name it with --project DIR";
  }
  if (!platform::path_exists(found.project))
    return "the project folder " + runner::golden::display_text(found.project) + " does not exist";
  if (!options.from.empty()) {
    // The --from folders replace the pending folder altogether, so neither --pending nor the
    // variable counts here.
    found.folders = options.from;
    return found;
  }
  const platform::EnvPath variable = platform::read_env_path(runner::golden::pending_dir_variable);
  if (options.pending)
    found.folders.push_back(*options.pending);
  else if (variable.state == platform::EnvPath::State::path && !variable.path.empty())
    found.folders.push_back(variable.path);
  else
    found.folders.push_back(runner::golden::join_golden_path(found.project, "build/golden-pending"));
  return found;
}

std::vector<std::string> unsafe_folders(const ProjectFolders& where) {
  runner::golden::PendingFolderBounds bounds{where.project, {}, {}};
  for (const std::string& folder : where.folders) {
    // The golden folders of every folder are gathered before any is judged, so a folder is also
    // refused for what another folder's record names.
    std::vector<std::string> recorded = runner::golden::all_recorded_golden_folders(folder);
    bounds.golden_dirs.insert(bounds.golden_dirs.end(), recorded.begin(), recorded.end());
  }
  std::vector<std::string> errors;
  for (const std::string& folder : where.folders)
    if (std::optional<std::string> refusal = runner::golden::pending_folder_refusal(folder, bounds))
      errors.push_back(std::move(*refusal));
  return errors;
}

}  // namespace golden_review
