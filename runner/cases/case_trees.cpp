/*
 * Fills a case's home from its input tree, then judges the home against the output tree or
 * rewrites that tree from the home. copy_tree comes first. compare_out_tree needs as `before` a
 * reading of the home taken after that copy and before the steps, or the copied inputs would count
 * as created by the steps. All reading goes through read_or_fail, which turns a platform error
 * into a failure naming the case. The comparison first collects what to change and touches the
 * output tree only at its end, and only in update mode.
 */
#include "runner/cases/case_trees.h"

#include <string_view>

#include "platform/files.h"
#include "runner/golden/case_output.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/used_files.h"
#include "runner/run/failure.h"
#include "runner/cases/golden_files.h"
#include "runner/cases/path_glob.h"
#include "runner/cases/paths.h"

namespace runner::cases {
namespace {

using platform::TreeEntry;

constexpr std::string_view keep_name = ".keep";

bool is_keep_file(std::string_view relative) {
  // The slash in the suffix makes the whole last component match: `a/.keep` is a keep file,
  // `a/x.keep` is an ordinary one.
  return relative == keep_name || relative.ends_with("/" + std::string(keep_name));
}

std::string parent_of(const std::string& path) {
  // `to/sub/a.txt` gives `to/sub`; a path without a slash gives an empty string.
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string quoted(std::string_view relative) { return "`" + runner::golden::display_text(relative) + "`"; }

// What an entry is, as a difference names it.
std::string described(const TreeEntry& entry) {
  switch (entry.kind) {
    case TreeEntry::Kind::file: return "a file";
    case TreeEntry::Kind::link: return "link -> " + runner::golden::display_text(entry.bytes);
    case TreeEntry::Kind::other: break;
  }
  return "a FIFO, a socket or a device";
}

[[noreturn]] void fail_other(const std::string& stem, const std::string& relative, const std::string& shown) {
  runner::fail(stem + ": " + quoted(relative) + " of " + shown +
               " is a FIFO, a socket or a device, which is never read (nor waited on) as a file of a case");
}

[[noreturn]] void fail_to_write(const std::string& stem, const std::string& tree, const platform::TreeError& error) {
  runner::fail(stem + ": cannot update " + quoted(error.relative) + " of " + tree + ": " + error.error.display());
}

// Every entry below `dir`, `.keep` files included; a tree or entry that cannot be read fails
// the case naming it.
TreeFiles read_or_fail(const std::string& dir, const std::string& shown, const std::string& stem,
                       const platform::TreeFilter& left_out) {
  auto read = platform::read_tree(dir, golden_file_size_limit, left_out);
  // An empty `relative` means the tree's own folder failed, not an entry below it. The link and
  // size codes are tested before the general messages, which would otherwise hide the more useful
  // explanation.
  if (const auto* error = std::get_if<platform::TreeError>(&read)) {
    if (error->relative.empty() && error->error.code == platform::tree_folder_is_a_link_error().code)
      runner::fail(stem + ": " + shown + " is a link: a case's tree is read and updated only as a real folder, never "
                   "through a link");
    if (error->relative.empty()) runner::fail(stem + ": cannot read " + shown + ": " + error->error.display());
    // The message spells the limit out as 1 GiB, so a change of golden_file_size_limit has to
    // change this text too.
    if (error->error.code == platform::tree_entry_too_large_error().code)
      runner::fail(stem + ": " + quoted(error->relative) + " of " + shown + " is larger than 1 GiB, the limit for a "
                   "golden file");
    runner::fail(stem + ": cannot read " + quoted(error->relative) + " of " + shown + ": " + error->error.display());
  }
  // Moved out of the variant, since the entries hold whole file contents that a copy would double.
  return std::get<TreeFiles>(std::move(read));
}

}  // namespace

TreeFiles read_tree(const std::string& dir, const std::string& shown, const std::string& stem,
                    const platform::TreeFilter& left_out) {
  TreeFiles files = read_or_fail(dir, shown, stem, left_out);
  // Applied to each tree read here, the home as well, so a `.keep` file is never reported as
  // missing, created or changed.
  std::erase_if(files, [](const auto& entry) { return is_keep_file(entry.first); });
  return files;
}

void copy_tree(const std::string& from, const std::string& to, const std::string& case_dir, const std::string& stem) {
  const std::string tree = stem + ".in";
  // Read without a filter and with `.keep` files still in, because they are what carries an
  // otherwise empty folder into the home. The entries are not const: a link's bytes are replaced
  // further down.
  for (auto& listed : read_or_fail(from, tree, stem, nullptr)) {
    // Named, not bound: clang 14 cannot capture a structured binding in a lambda.
    const std::string& relative = listed.first;
    auto& entry = listed.second;
    const std::string source = runner::golden::join_golden_path(from, relative);
    runner::golden::note_golden_file_used(source);
    const std::string target = runner::golden::join_golden_path(to, relative);
    const auto fail_to_copy = [&](const std::string& reason) {
      runner::fail(stem + ": cannot copy " + quoted(relative) + " of " + tree + " into the home: " + reason);
    };
    if (entry.kind == TreeEntry::Kind::other) fail_other(stem, relative, tree);
    // Has to come before the `.keep` test: for `sub/.keep` the folder `sub` is made in the home
    // and the file itself is then skipped.
    if (auto error = platform::create_directories(parent_of(target))) fail_to_copy(error->describe());
    if (is_keep_file(relative)) continue;
    if (entry.kind == TreeEntry::Kind::link) {
      // A link shares a file of the case's folder; one leading out of it would read any file
      // of the machine (or a device without end) into the home.
      const auto inside = leads_inside(case_dir, tree + "/" + relative);
      if (const auto* error = std::get_if<platform::SystemError>(&inside)) fail_to_copy(error->describe());
      if (!std::get<bool>(inside))
        fail_to_copy("it is a link leading out of the case's folder (" + described(entry) +
                     "); a link in " + tree + " may only lead to a file beside the case");
      // Until here `entry.bytes` holds the link's target text, which the message above shows; now
      // it becomes the content of the file led to, so the write below treats links and files
      // alike.
      if (auto error = read_golden_file(source, entry.bytes)) fail_to_copy(error->reason);
    }
    if (auto error = platform::write_whole_file(target, entry.bytes)) fail_to_copy(error->describe());
  }
}

std::vector<std::string> compare_out_tree(const std::string& out_dir, const std::string& home, const TreeFiles& before,
                                          const std::vector<std::string>& out_ignore, const std::string& stem) {
  const bool update = runner::golden::update_requested();
  const std::string tree = stem + ".out";
  std::vector<std::string> differences;
  const TreeFiles expected = read_tree(out_dir, tree, stem);
  const auto ignored = [&](const std::string& relative) { return matches_any_glob(out_ignore, relative); };
  // What the steps may leave is not read: an unreadable lock file, a socket.
  const TreeFiles after = read_tree(home, "the home", stem, [&](const std::string& relative) {
    // An entry the output tree lists is read even when a glob matches it, so `out_ignore` cannot
    // hide a difference in an expected file.
    return ignored(relative) && !expected.contains(relative);
  });
  // Runs over the whole tree before any comparison, so an entry that cannot be judged fails the
  // case before an update has changed anything.
  for (const auto& [relative, entry] : expected) {
    runner::golden::note_golden_file_used(runner::golden::join_golden_path(out_dir, relative));
    if (entry.kind == TreeEntry::Kind::other) fail_other(stem, relative, tree);
  }
  for (const auto& [relative, entry] : after)
    if (entry.kind == TreeEntry::Kind::other && !expected.contains(relative)) fail_other(stem, relative, "the home");
  // What update mode changes in the tree: removals first, so that a folder a file stood in
  // (or a link stood for) is free for what the home holds there.
  std::vector<std::string> removed;
  // Points into `after`, which must stay alive and unchanged until the writes below are done; this
  // avoids copying file contents.
  std::vector<const TreeFiles::value_type*> written;
  for (const auto& [relative, entry] : expected) {
    const auto found = after.find(relative);
    // Entries compare whole, so a link and a file at the same path differ even if their bytes
    // happen to be equal.
    if (found != after.end() && found->second == entry) continue;
    if (update) {
      if (found == after.end()) removed.push_back(relative);
      else written.push_back(&*found);
      continue;
    }
    if (found == after.end())
      differences.push_back(quoted(relative) + " of " + tree + " is missing from the home");
    else if (found->second.kind == TreeEntry::Kind::file && entry.kind == TreeEntry::Kind::file)
      differences.push_back(quoted(relative) + " in the home differs from " + tree);
    else
      differences.push_back(quoted(relative) + " in the home (" + described(found->second) + ") differs from " + tree +
                            " (" + described(entry) + ")");
  }
  // Looks only for what the tree lacks, as the loop above has settled the listed entries. The
  // whole item is bound because its address is kept for the update.
  for (const auto& item : after) {
    const auto& [relative, entry] = item;
    if (expected.contains(relative) || ignored(relative)) continue;
    const auto earlier = before.find(relative);
    // An input the steps left alone needs no place in the output tree. With `in.txt` copied and
    // then edited, the entries differ and it is reported as changed. One the steps deleted is not
    // in `after`, so it is noticed only if the output tree lists it.
    if (earlier != before.end() && earlier->second == entry) continue;
    if (update) {
      written.push_back(&item);
      continue;
    }
    differences.push_back(quoted(relative) + " was " + (earlier == before.end() ? "created" : "changed") +
                          " by the steps and is not in " + tree + " (nor matched by `out_ignore`)" +
                          (entry.kind == TreeEntry::Kind::link ? " (" + described(entry) + ")" : ""));
  }
  // Outside update mode both lists are empty and the two loops do nothing; in update mode
  // `differences` stays empty instead. The first failure ends the case, leaving the changes
  // already made in place.
  for (const std::string& relative : removed) {
    if (auto error = platform::remove_file_below(out_dir, relative)) fail_to_write(stem, tree, *error);
    runner::golden::write_to_case_output(
        "golden file removed: " +
        runner::golden::display_text(runner::golden::suite_relative(runner::golden::join_golden_path(out_dir, relative))) +
        "\n");
  }
  for (const auto* item : written) {
    const std::string& relative = item->first;
    const TreeEntry& entry = item->second;
    // A link is stored as a link with its target text, not as the file it leads to, so that the
    // next comparison finds the same kind of entry on both sides.
    const auto error = entry.kind == TreeEntry::Kind::link
                           ? platform::replace_link_below(out_dir, relative, entry.bytes)
                           : platform::replace_file_below(out_dir, relative, [&](const platform::WritePiece& write) {
                               return write(entry.bytes);
                             });
    if (error) fail_to_write(stem, tree, *error);
    runner::golden::note_golden_file_written(runner::golden::join_golden_path(out_dir, relative));
  }
  return differences;
}

}  // namespace runner::cases
