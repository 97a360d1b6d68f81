#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/golden_review/review_options.h"

namespace golden_review {

/// The project and the folders whose proposals a command reads.
struct ProjectFolders {
  std::string project;
  std::vector<std::string> folders;  ///< the --from folders, else the pending folder alone
};

/// The project: --project, else the nearest folder from `current_dir` up that holds `.git`; it
/// must exist. The pending folder: --pending, else GOLDEN_PENDING_DIR when set and not empty,
/// else `<project>/build/golden-pending`. The error's text when there is no project.
std::variant<ProjectFolders, std::string> find_project_folders(const ReviewOptions& options,
                                                               const std::string& current_dir);

/// What is wrong with each folder that the command would delete from (or that a suite would
/// write to): one in the project's source tree outside its build folders, or in a golden folder
/// (the project's golden folders as the folders' records name them), links followed.
std::vector<std::string> unsafe_folders(const ProjectFolders& where);

}  // namespace golden_review
