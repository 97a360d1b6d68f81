#pragma once

// Where proposals may go. A suite writes proposals into its pending folder and golden-review
// deletes them there, each at a golden file's path relative to the project: a pending folder in
// the project's source tree (outside its build folders) or in a golden folder would have them
// overwrite or delete the project's own files, the golden files first of all.

#include <optional>
#include <string>
#include <vector>

namespace runner::golden {

/// What may hold proposals, besides `pending_dir` itself.
struct PendingFolderBounds {
  std::string project_dir;
  std::vector<std::string> golden_dirs;  ///< absolute, or relative to the project
  std::vector<std::string> build_dirs;   ///< build folders known besides those found (absolute)
};

/// Why `pending_dir` (relative to the current folder, or absolute) cannot be a pending folder,
/// or nullopt when it can. Every path is compared where it leads, links followed: the pending
/// folder may be neither the project nor inside it, unless it lies in a build folder of the
/// project (one of `build_dirs` that lies inside it, the project's top-level `build` or `build-*`
/// folder, or a folder of the project that holds CMakeCache.txt); and it may be neither a golden
/// folder nor inside one.
std::optional<std::string> pending_folder_refusal(const std::string& pending_dir, const PendingFolderBounds& bounds);

}  // namespace runner::golden
