/*
 * Reads process entries from /proc and picks out those below a given process. read_descendants
 * walks down from the ancestor through the per-thread children lists, and where those can't be had
 * it reads the whole table and filters it by parent links. Both routes build their entries through
 * read_entry, which treats a process that can't be read as absent rather than as an error. One
 * text buffer is passed down through the reads and overwritten by each, so its content holds only
 * until the next read.
 */
#include "platform/posix/process_table_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/posix/directory_stream.h"
#include "platform/posix/fd.h"
#include "platform/posix/io.h"

namespace platform::posix {
namespace {

bool read_small_file(const std::string& path, std::string& text) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  // The buffer still holds the previous file of the caller's loop. When the open fails it is left
  // as it was, so callers must go by the result.
  text.clear();
  return read_all(fd.get(), text) == 0;
}

// "pid (comm) state ppid pgrp ...": the command name may hold blanks and parentheses.
std::optional<ProcessEntry> parse_stat(pid_t pid, const std::string& text) {
  // The last parenthesis ends the name: in "7 (a) b) S 1 7" it is at index 7, the state S at 9,
  // and the numbers are parsed from 10, giving parent 1 and group 7.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return std::nullopt;
  ProcessEntry entry;
  entry.pid = pid;
  entry.state = text[close + 2];
  const char* rest = text.c_str() + close + 3;
  char* end = nullptr;
  entry.parent = static_cast<pid_t>(std::strtol(rest, &end, 10));
  if (end == rest) return std::nullopt;
  rest = end;
  entry.group = static_cast<pid_t>(std::strtol(rest, &end, 10));
  if (end == rest) return std::nullopt;
  return entry;
}

// The character after the prefix must be a slash, so "/tmp/ab" is not below "/tmp/a" while
// "/tmp/a/x" is. The size test comes first to keep the index in range.
bool is_below(std::string_view value, std::string_view directory) {
  if (value.substr(0, directory.size()) != directory) return false;
  return value.size() == directory.size() || value[directory.size()] == '/';
}

std::optional<ProcessEntry> read_entry(pid_t pid, std::string& text) {
  const std::string dir = "/proc/" + std::to_string(pid);
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !read_small_file(dir + "/stat", text)) return std::nullopt;
  auto entry = parse_stat(pid, text);
  if (entry) entry->owner = info.st_uid;
  return entry;
}

// The children of every thread of `pid`; false when the system keeps no such lists.
bool read_children(pid_t pid, std::vector<pid_t>& children, std::string& text) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  const DirectoryStream dir(tasks.c_str());
  // An ended process counts as one without children; another error makes the caller fall back to
  // the table.
  if (dir.stream() == nullptr) return errno == ENOENT;  // ended meanwhile
  bool kept = true;
  while (const dirent* item = ::readdir(dir.stream())) {
    if (item->d_name[0] == '.') continue;
    if (!read_small_file(tasks + "/" + item->d_name + "/children", text)) {
      // A missing list means little if the thread ended too. Only when the thread's directory is
      // still there does the system lack such lists.
      if (errno == ENOENT && ::access((tasks + "/" + item->d_name).c_str(), F_OK) == 0) kept = false;
      continue;
    }
    const char* at = text.c_str();
    for (char* end = nullptr;; at = end) {
      const long child = std::strtol(at, &end, 10);
      // strtol consumes nothing at the end of the list, which ends the loop.
      if (end == at) break;
      children.push_back(static_cast<pid_t>(child));
    }
  }
  return kept;
}

}  // namespace

std::variant<std::vector<ProcessEntry>, SystemError> read_descendants(pid_t ancestor) {
  std::vector<ProcessEntry> found;
  std::string text;
  try {
    std::vector<pid_t> parents = {ancestor};
    while (!parents.empty()) {
      const pid_t parent = parents.back();
      parents.pop_back();
      std::vector<pid_t> children;
      if (!read_children(parent, children, text)) {
        auto table = read_process_table();
        // What was found so far is dropped, and the answer is worked out afresh from the ancestor.
        if (auto* entries = std::get_if<std::vector<ProcessEntry>>(&table)) return descendants_of(*entries, ancestor);
        return table;
      }
      for (pid_t child : children) {
        // A child that has ended is neither reported nor searched for children.
        if (auto entry = read_entry(child, text)) {
          found.push_back(*entry);
          parents.push_back(child);
        }
      }
    }
  } catch (...) {
    return SystemError{ENOMEM};
  }
  return found;
}

std::optional<ProcessEntry> read_process(pid_t pid) {
  std::string text;
  try {
    return read_entry(pid, text);
  } catch (...) {
    return std::nullopt;
  }
}

std::variant<std::vector<ProcessEntry>, SystemError> read_process_table() {
  const DirectoryStream proc("/proc");
  if (proc.stream() == nullptr) return SystemError{errno};
  std::vector<ProcessEntry> table;
  std::string text;
  try {
    while (const dirent* item = ::readdir(proc.stream())) {
      char* end = nullptr;
      const long pid = std::strtol(item->d_name, &end, 10);
      // Names without leading digits, such as "self", parse as 0; the end check rejects digits
      // followed by other characters.
      if (pid <= 0 || *end != '\0') continue;
      if (auto entry = read_entry(static_cast<pid_t>(pid), text)) table.push_back(*entry);
    }
  } catch (...) {
    return SystemError{ENOMEM};
  }
  return table;
}

bool environment_names(pid_t pid, std::string_view directory) {
  std::string text;
  if (!read_small_file("/proc/" + std::to_string(pid) + "/environ", text)) return false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view entry(text.data() + at, end - at);
    if (const std::size_t equals = entry.find('='); equals != std::string_view::npos &&
                                                   is_below(entry.substr(equals + 1), directory))
      return true;
    // Steps over the NUL; after an unterminated last entry this passes the size and ends the loop.
    at = end + 1;
  }
  return false;
}

std::vector<ProcessEntry> with_descendants(const std::vector<ProcessEntry>& table,
                                           const std::vector<ProcessEntry>& chosen) {
  std::set<pid_t> found;
  std::vector<ProcessEntry> result;
  for (const ProcessEntry& entry : chosen)
    if (found.insert(entry.pid).second) result.push_back(entry);
  // Each pass adds the children of what was found; a tree is finished when a pass adds none.
  for (bool grew = true; grew;) {
    grew = false;
    for (const ProcessEntry& entry : table) {
      // With 3 (parent 2) listed before 2 (parent 1) and 1 chosen, the first pass adds 2 and the
      // second adds 3. Skipping known pids makes the loop end even if parent links form a circle.
      if (found.count(entry.parent) == 0 || found.count(entry.pid) != 0) continue;
      found.insert(entry.pid);
      result.push_back(entry);
      grew = true;
    }
  }
  return result;
}

std::vector<ProcessEntry> descendants_of(const std::vector<ProcessEntry>& table, pid_t ancestor) {
  ProcessEntry root;
  root.pid = ancestor;
  std::vector<ProcessEntry> below = with_descendants(table, {root});
  // The chosen entries come first in the result, so the first one is the made-up root, which
  // carries nothing but its pid.
  below.erase(below.begin());
  return below;
}

}  // namespace platform::posix
