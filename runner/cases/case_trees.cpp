#include "runner/cases/case_trees.h"

#include <string_view>

#include "platform/directory_listing.h"
#include "platform/files.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/used_files.h"
#include "runner/run/failure.h"
#include "runner/cases/path_glob.h"

namespace runner::cases {
namespace {

constexpr std::string_view keep_name = ".keep";

bool is_keep_file(std::string_view relative) {
  return relative == keep_name || relative.ends_with("/" + std::string(keep_name));
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

TreeFiles read_tree(const std::string& dir) {
  TreeFiles files;
  for (const std::string& relative : platform::list_files_below(dir)) {
    if (is_keep_file(relative)) continue;
    std::string bytes;
    (void)platform::read_whole_file(runner::golden::join_golden_path(dir, relative), bytes);
    files.emplace(relative, std::move(bytes));
  }
  return files;
}

void copy_tree(const std::string& from, const std::string& to, const std::string& stem) {
  for (const std::string& relative : platform::list_files_below(from)) {
    const std::string source = runner::golden::join_golden_path(from, relative);
    runner::golden::note_golden_file_used(source);
    const std::string target = runner::golden::join_golden_path(to, relative);
    if (auto error = platform::create_directories(parent_of(target)))
      runner::fail(stem + ": cannot copy `" + relative + "` of " + stem + ".in into the home: " + error->describe());
    if (is_keep_file(relative)) continue;
    std::string bytes;
    auto error = platform::read_whole_file(source, bytes);
    if (!error) error = platform::write_whole_file(target, bytes);
    if (error) runner::fail(stem + ": cannot copy `" + relative + "` of " + stem + ".in into the home: " + error->describe());
  }
}

std::vector<std::string> compare_out_tree(const std::string& out_dir, const std::string& home, const TreeFiles& before,
                                          const std::vector<std::string>& out_ignore, const std::string& stem) {
  const bool update = runner::golden::update_requested();
  const std::string tree = stem + ".out";
  std::vector<std::string> differences;
  const TreeFiles expected = read_tree(out_dir);
  const TreeFiles after = read_tree(home);
  for (const std::string& relative : platform::list_files_below(out_dir))
    runner::golden::note_golden_file_used(runner::golden::join_golden_path(out_dir, relative));
  const auto ignored = [&](const std::string& relative) {
    for (const std::string& glob : out_ignore)
      if (glob_matches(glob, relative)) return true;
    return false;
  };
  for (const auto& [relative, bytes] : expected) {
    const std::string golden_path = runner::golden::join_golden_path(out_dir, relative);
    const auto found = after.find(relative);
    if (found != after.end() && found->second == bytes) continue;
    if (update) {
      if (found != after.end()) runner::golden::write_golden_file(golden_path, found->second, runner::SourceLocation::current());
      else (void)platform::remove_file(golden_path);
      continue;
    }
    differences.push_back(found == after.end() ? "`" + relative + "` of " + tree + " is missing from the home"
                                               : "`" + relative + "` in the home differs from " + tree);
  }
  for (const auto& [relative, bytes] : after) {
    if (expected.contains(relative) || ignored(relative)) continue;
    const auto earlier = before.find(relative);
    if (earlier != before.end() && earlier->second == bytes) continue;
    if (update) {
      runner::golden::write_golden_file(runner::golden::join_golden_path(out_dir, relative), bytes,
                                        runner::SourceLocation::current());
      continue;
    }
    differences.push_back("`" + relative + "` was " + (earlier == before.end() ? "created" : "changed") +
                          " by the steps and is not in " + tree + " (nor matched by `out_ignore`)");
  }
  return differences;
}

}  // namespace runner::cases
