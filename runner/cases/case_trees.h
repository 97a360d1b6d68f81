#pragma once

// The trees beside a case file: `<stem>.in/`, copied into the sandbox home before the first
// step, and `<stem>.out/`, what the home must hold after the last.

#include <map>
#include <string>
#include <vector>

namespace runner::cases {

/// The files below a folder (paths relative to it, `/` between parts) with their bytes.
using TreeFiles = std::map<std::string, std::string>;

/// Every file below `dir`; `.keep` files, which only keep a folder in version control, left out.
TreeFiles read_tree(const std::string& dir);

/// Copies the tree at `from` into `to`, folders of `.keep` files included; each file copied
/// counts as a used golden file. A failure names the file.
void copy_tree(const std::string& from, const std::string& to, const std::string& stem);

/// The home after the last step against the `.out` tree, strictly both ways: every file of the
/// tree must be in the home with the same bytes, and every file the steps created or changed
/// (against `before`) must be in the tree or match a glob of `out_ignore`. One line for each
/// difference, naming the file; none when they agree. In update mode the tree is made to agree
/// instead (each file written is named in the case's output).
std::vector<std::string> compare_out_tree(const std::string& out_dir, const std::string& home, const TreeFiles& before,
                                          const std::vector<std::string>& out_ignore, const std::string& stem);

}  // namespace runner::cases
