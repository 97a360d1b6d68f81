/*
 * Keeps one process-wide set of the golden files that checks touched, and lists the files in a
 * directory that are not in it. Paths go through comparable both when noted and when looked up, so
 * the separator style does not matter. The listing means something only after the checks have run.
 */
#include "runner/golden/used_files.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/directory_listing.h"
#include "runner/golden/golden_suite.h"

namespace runner::golden {
namespace {

std::string comparable(std::string_view path) {
  std::string text(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

struct UsedFiles {
  std::mutex mutex;
  std::set<std::string, std::less<>> paths;
};

UsedFiles& used() {
  static UsedFiles instance;
  return instance;
}

bool hidden(std::string_view relative) {
  // The second test also hides files inside dotted directories, such as "a/.tmp/x".
  return relative.starts_with('.') || relative.find("/.") != std::string_view::npos;
}

}  // namespace

void note_golden_file_used(std::string_view path) {
  UsedFiles& u = used();
  const std::lock_guard lock(u.mutex);
  u.paths.insert(comparable(path));
}

bool golden_file_used(std::string_view path) {
  UsedFiles& u = used();
  const std::lock_guard lock(u.mutex);
  return u.paths.contains(comparable(path));
}

std::vector<std::string> unused_golden_files(const std::string& golden_dir) {
  std::vector<std::string> unused;
  for (const std::string& relative : platform::list_files_below(golden_dir)) {
    if (hidden(relative)) continue;
    std::string path = join_golden_path(golden_dir, relative);
    // The lock is taken anew for each file, not held during the directory listing.
    if (!golden_file_used(path)) unused.push_back(std::move(path));
  }
  std::sort(unused.begin(), unused.end());
  return unused;
}

}  // namespace runner::golden
