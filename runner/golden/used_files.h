#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runner::golden {

/// Records that a check read or wrote the golden file at `path`; safe from any thread.
void note_golden_file_used(std::string_view path);

/// Whether a check read or wrote the file; paths compare with `\` read as `/`.
bool golden_file_used(std::string_view path);

/// The files below `golden_dir` that no check used, as paths joined to `golden_dir`, sorted.
/// Names starting with a dot (`.gitkeep`, temporary files) are not golden files.
std::vector<std::string> unused_golden_files(const std::string& golden_dir);

}  // namespace runner::golden
