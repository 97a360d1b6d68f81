/*
 * Matches by recursion: each call settles the front of the glob against the front of the path and
 * hands both remainders to itself, while the list form stops at the first glob that matches.
 */
#include "runner/cases/path_glob.h"

namespace runner::cases {

bool glob_matches(std::string_view glob, std::string_view path) {
  if (glob.empty()) return path.empty();
  if (glob.starts_with("**")) {
    std::string_view rest = glob.substr(2);
    const bool leading_folders = rest.starts_with('/');
    if (leading_folders && glob_matches(rest.substr(1), path)) return true;
    for (std::size_t skip = 0; skip <= path.size(); ++skip)
      if (glob_matches(rest, path.substr(skip))) return true;
    return false;
  }
  if (glob.front() == '*') {
    for (std::size_t skip = 0; skip <= path.size(); ++skip) {
      if (glob_matches(glob.substr(1), path.substr(skip))) return true;
      if (skip < path.size() && path[skip] == '/') break;
    }
    return false;
  }
  if (path.empty()) return false;
  if (glob.front() == '?' ? path.front() == '/' : glob.front() != path.front()) return false;
  return glob_matches(glob.substr(1), path.substr(1));
}

bool matches_any_glob(const std::vector<std::string>& globs, std::string_view path) {
  for (const std::string& glob : globs)
    if (glob_matches(glob, path)) return true;
  return false;
}

}  // namespace runner::cases
