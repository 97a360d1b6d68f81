#pragma once

#include <string>
#include <variant>
#include <vector>

#include "runner/run/register.h"
#include "runner/cases/case_file.h"

namespace runner::cases {

/// One case file as the suite found it.
struct DataCase {
  std::string stem;        ///< the file's name without `.case.toml`
  std::string golden_dir;  ///< the folder that holds it and its golden files
  std::string folder;      ///< that folder relative to the cases folder, `/` between parts; "" for itself
  std::string shown_path;  ///< the case file as failures name it, relative to the project
  std::variant<CaseFile, CaseFileError> file;
};

/// Runs the case in a fresh sandbox home: its steps in order, each judged on every check it
/// has, and the `.out` tree after the last. Every mismatch is recorded once as it is found, at
/// the case file's line of its step, and the case goes on and fails at its end, so that one
/// update run writes every golden file. A file that could not be read fails with its error; conditions that do
/// not hold skip the case with their reason.
void run_data_case(const DataCase& data_case);

/// The cases of every `<stem>.case.toml` in `golden_dir` and its subfolders (but the `.in/` and
/// `.out/` trees of its cases), named `prefix` + stem, or `prefix` + `<folder>/<stem>` for one
/// in a subfolder, each at its file and the line of its first step (of the error, for a file
/// that cannot be used). Two cases of one folder whose golden files would share a name (`a`
/// with a step `b`, and `a.b`) both fail, naming each other.
std::vector<runner::CaseRow> data_case_rows(const std::string& golden_dir, const std::string& prefix);

}  // namespace runner::cases
