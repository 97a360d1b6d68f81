#pragma once

// The trees beside a case file: `<stem>.in/`, copied into the sandbox home before the first
// step, and `<stem>.out/`, what the home must hold after the last. No link in them, or in the
// home, is ever followed: a link is an entry of its own, compared by its target text.

#include <string>
#include <vector>

#include "platform/file_tree.h"

namespace runner::cases {

/// The entries below a folder (paths relative to it, `/` between parts): files with their
/// bytes, links with their target text, and FIFOs, sockets and devices, never opened.
using TreeFiles = platform::TreeEntries;

/// Every entry below `dir`, `.keep` files (which only keep a folder in version control) left
/// out, and those `left_out` names (unread); `shown` names the tree in failures. A tree that is
/// a link, and an entry that cannot be read (a file over 1 GiB, one that cannot be opened),
/// fail the case naming it.
TreeFiles read_tree(const std::string& dir, const std::string& shown, const std::string& stem,
                    const platform::TreeFilter& left_out = nullptr);

/// Copies the tree at `from` into `to`, folders of `.keep` files included; each file copied
/// counts as a used golden file. A link is copied as the file it leads to when that is a
/// regular file inside `case_dir` (the case's folder); a link leading anywhere else, and a
/// FIFO, a socket or a device, fail the case naming it, unread. A failure names the file.
void copy_tree(const std::string& from, const std::string& to, const std::string& case_dir, const std::string& stem);

/// The home after the last step against the `.out` tree, strictly both ways: every entry of the
/// tree must be in the home the same (a file with the same bytes, a link with the same target),
/// and every entry the steps created or changed (against `before`) must be in the tree or match
/// a glob of `out_ignore`. One line for each difference, naming the entry; none when they
/// agree; an entry of the home that `out_ignore` matches and the tree lacks is not even read. In
/// update mode the tree is made to agree instead (each file written or removed is
/// named in the case's output), only below the real `.out` folder. A FIFO, a socket or a device
/// in the home that `out_ignore` does not match fails the case naming it.
std::vector<std::string> compare_out_tree(const std::string& out_dir, const std::string& home, const TreeFiles& before,
                                          const std::vector<std::string>& out_ignore, const std::string& stem);

}  // namespace runner::cases
