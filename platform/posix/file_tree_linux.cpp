// A tree read and changed through directory descriptors: every entry is opened by its one name
// relative to its folder's descriptor with O_NOFOLLOW, so no link on the way is followed and no
// path grows with the depth. Only the root is reached by path, its last part not through a link.
// Writes go through /proc/self/fd/<folder> (Linux), so the replacement machinery of
// replace_whole_file works in the very folder the walk opened.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_tree.h"
#include "platform/posix/directory_stream.h"
#include "platform/posix/fd.h"
#include "platform/posix/io.h"

namespace platform {
namespace {

using posix::DirectoryStream;
using posix::Fd;
using posix::retry_on_eintr;

std::string joined(const std::string& prefix, const std::string& name) {
  return prefix.empty() ? name : prefix + "/" + name;
}

// The parts of a relative path; empty parts, `.` and `..` are refused (EINVAL).
std::optional<std::vector<std::string>> parts_of(const std::string& relative) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.push_back(std::move(part));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// The folder `name` in `dir` (a path from the working folder for AT_FDCWD), opened without
// following a link at its last part; a link there fails with ELOOP.
int open_folder_at(int dir, const std::string& name) {
  const int fd = retry_on_eintr([&] { return ::openat(dir, name.c_str(), posix::directory_flags); });
  if (fd < 0 && errno == ENOTDIR) {
    struct stat info {};
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) errno = ELOOP;
    else errno = ENOTDIR;
  }
  return fd;
}

int open_root(const std::string& dir) { return open_folder_at(AT_FDCWD, dir); }

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return Identity{info.st_dev, info.st_ino};
}

// The target text of the link `name` in `dir`.
std::optional<SystemError> read_link_at(int dir, const std::string& name, std::string& out) {
  for (std::size_t size = 256;; size *= 2) {
    out.resize(size);
    const ssize_t got = ::readlinkat(dir, name.c_str(), out.data(), size);
    if (got < 0) return SystemError{errno};
    if (static_cast<std::size_t>(got) < size) {
      out.resize(static_cast<std::size_t>(got));
      return std::nullopt;
    }
  }
}

// The bytes of the regular file `name` in `dir`, opened without following a link and without
// blocking, in case it was swapped for a FIFO since it was looked at.
std::optional<SystemError> read_file_at(int dir, const std::string& name, std::size_t limit, std::string& out) {
  Fd fd(retry_on_eintr(
      [&] { return ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  if (fd.get() < 0) return SystemError{errno};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return SystemError{errno};
  if (!S_ISREG(info.st_mode)) return tree_entry_kind_error();
  if (static_cast<std::uint64_t>(info.st_size) > limit) return tree_entry_too_large_error();
  out.reserve(static_cast<std::size_t>(info.st_size));
  const auto read = posix::read_up_to(fd.get(), out, limit);
  if (const auto* error = std::get_if<SystemError>(&read)) return *error;
  if (!std::get<bool>(read)) return tree_entry_too_large_error();
  return std::nullopt;
}

// The names in the folder, sorted; the stream is read from its start.
std::optional<SystemError> names_in(const DirectoryStream& dir, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.stream());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return SystemError{errno};
  std::sort(names.begin(), names.end());
  return std::nullopt;
}

// One folder of the walk: where it is, what it is and the names in it still to be read.
struct Level {
  std::string relative;
  Identity identity;
  std::vector<std::string> names;
  std::size_t next = 0;
};

class TreeReading {
 public:
  TreeReading(std::size_t file_limit, const TreeFilter& left_out, TreeEntries& entries)
      : limit_(file_limit), left_out_(left_out), entries_(entries) {}

  std::optional<TreeError> run(const std::string& dir) {
    const int root = open_root(dir);
    if (root < 0) return TreeError{"", SystemError{errno}};
    if (auto error = enter(Fd(root), "")) return error;
    while (!levels_.empty()) {
      Level& level = levels_.back();
      if (level.next == level.names.size()) {
        if (auto error = leave()) return error;
        continue;
      }
      const std::string name = level.names[level.next++];
      if (auto error = read_entry(name, joined(level.relative, name))) return error;
    }
    return std::nullopt;
  }

 private:
  std::optional<TreeError> read_entry(const std::string& name, const std::string& relative) {
    struct stat info {};
    if (::fstatat(current_.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      return TreeError{relative, SystemError{errno}};
    TreeEntry entry;
    std::optional<SystemError> error;
    if (S_ISDIR(info.st_mode)) {
      const int child = open_folder_at(current_.get(), name);
      if (child < 0) return TreeError{relative, SystemError{errno}};
      return enter(Fd(child), relative);
    }
    if (left_out_ && left_out_(relative)) return std::nullopt;
    if (S_ISLNK(info.st_mode)) {
      entry.kind = TreeEntry::Kind::link;
      error = read_link_at(current_.get(), name, entry.bytes);
    } else if (S_ISREG(info.st_mode)) {
      error = read_file_at(current_.get(), name, limit_, entry.bytes);
    } else {
      entry.kind = TreeEntry::Kind::other;
    }
    if (error) return TreeError{relative, *error};
    entries_.emplace(relative, std::move(entry));
    return std::nullopt;
  }

  // Makes the opened folder the current one; the folder it was opened from is closed.
  std::optional<TreeError> enter(Fd fd, const std::string& relative) {
    const auto identity = identity_of(fd.get());
    if (!identity) return TreeError{relative, SystemError{errno}};
    DirectoryStream stream(std::move(fd));
    if (stream.get() < 0) return TreeError{relative, SystemError{errno}};
    Level level{relative, *identity, {}, 0};
    if (auto error = names_in(stream, level.names)) return TreeError{relative, *error};
    current_ = std::move(stream);
    levels_.push_back(std::move(level));
    return std::nullopt;
  }

  // Goes back to the parent folder through "..", which must be the very folder the walk came
  // from: one moved meanwhile is an error, never a place to go on reading.
  std::optional<TreeError> leave() {
    const Level left = std::move(levels_.back());
    levels_.pop_back();
    if (levels_.empty()) {
      current_.reset();
      return std::nullopt;
    }
    Fd parent(retry_on_eintr([&] { return ::openat(current_.get(), "..", posix::directory_flags); }));
    if (parent.get() < 0) return TreeError{left.relative, SystemError{errno}};
    const auto identity = identity_of(parent.get());
    if (!identity || !(*identity == levels_.back().identity)) return TreeError{left.relative, SystemError{ESTALE}};
    current_ = DirectoryStream(std::move(parent));
    if (current_.get() < 0) return TreeError{levels_.back().relative, SystemError{errno}};
    return std::nullopt;
  }

  std::size_t limit_;
  const TreeFilter& left_out_;
  TreeEntries& entries_;
  DirectoryStream current_;
  std::vector<Level> levels_;
};

// The folder that holds `relative` below `root`, every part opened without following a link;
// missing folders are made when `make` is set. The last part is left in `name`.
std::variant<Fd, TreeError> open_parent_below(const std::string& root, const std::string& relative, bool make,
                                              std::string& name) {
  const auto parts = parts_of(relative);
  if (!parts) return TreeError{relative, SystemError{EINVAL}};
  Fd dir(open_root(root));
  if (dir.get() < 0) return TreeError{"", SystemError{errno}};
  std::string reached;
  for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
    const std::string& part = (*parts)[i];
    reached = joined(reached, part);
    if (make && ::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
      return TreeError{reached, SystemError{errno}};
    Fd child(open_folder_at(dir.get(), part));
    if (child.get() < 0) return TreeError{reached, SystemError{errno}};
    dir = std::move(child);
  }
  name = parts->back();
  return dir;
}

std::string through_descriptor(const Fd& dir, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(dir.get()) + "/" + name;
}

// An empty folder where a file is to stand (the files that were in it already removed) goes.
void clear_empty_folder(const Fd& dir, const std::string& name) {
  struct stat info {};
  if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
    (void)::unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR);
}

}  // namespace

SystemError tree_entry_kind_error() { return SystemError{EINVAL}; }
SystemError tree_entry_too_large_error() { return SystemError{EFBIG}; }
SystemError tree_folder_is_a_link_error() { return SystemError{ELOOP}; }

std::variant<TreeEntries, TreeError> read_tree(const std::string& dir, std::size_t file_limit,
                                               const TreeFilter& left_out) {
  TreeEntries entries;
  try {
    if (auto error = TreeReading(file_limit, left_out, entries).run(dir)) return *error;
  } catch (const std::bad_alloc&) {
    return TreeError{"", SystemError{ENOMEM}};
  }
  return entries;
}

std::optional<TreeError> replace_file_below(
    const std::string& root, const std::string& relative,
    const std::function<std::optional<SystemError>(const WritePiece&)>& content) {
  std::string name;
  auto opened = open_parent_below(root, relative, true, name);
  if (auto* error = std::get_if<TreeError>(&opened)) return *error;
  const Fd& dir = std::get<Fd>(opened);
  clear_empty_folder(dir, name);
  if (auto error = replace_whole_file(through_descriptor(dir, name), content)) return TreeError{relative, *error};
  return std::nullopt;
}

std::optional<TreeError> replace_link_below(const std::string& root, const std::string& relative,
                                            const std::string& target) {
  std::string name;
  auto opened = open_parent_below(root, relative, true, name);
  if (auto* error = std::get_if<TreeError>(&opened)) return *error;
  const Fd& dir = std::get<Fd>(opened);
  clear_empty_folder(dir, name);
  // Made under a temporary name and renamed over the old entry: the old one or the new one.
  const std::string temporary = "." + name + ".golden-link-" + std::to_string(::getpid());
  (void)::unlinkat(dir.get(), temporary.c_str(), 0);
  if (::symlinkat(target.c_str(), dir.get(), temporary.c_str()) != 0) return TreeError{relative, SystemError{errno}};
  if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
    const int error = errno;
    (void)::unlinkat(dir.get(), temporary.c_str(), 0);
    return TreeError{relative, SystemError{error}};
  }
  return std::nullopt;
}

std::optional<TreeError> remove_file_below(const std::string& root, const std::string& relative) {
  std::string name;
  auto opened = open_parent_below(root, relative, false, name);
  if (auto* error = std::get_if<TreeError>(&opened)) {
    if (error->error.code == ENOENT) return std::nullopt;
    return *error;
  }
  if (::unlinkat(std::get<Fd>(opened).get(), name.c_str(), 0) != 0 && errno != ENOENT)
    return TreeError{relative, SystemError{errno}};
  return std::nullopt;
}

}  // namespace platform
