// Removal of a directory tree that another process may be changing at the same time (a tool's
// leftover process swapping a directory for a symbolic link, moving it away, refilling it).
// Every step goes through a descriptor of a directory already known to be inside the tree:
// entries are opened with O_NOFOLLOW | O_DIRECTORY and removed with unlinkat, so no symbolic
// link is ever followed and no path longer than one name is ever resolved. Only the root's
// parent is reached by path: that is the caller's own, trusted, directory. A directory is known
// by its device, inode and mount: a bind mount shares its file system's device number, so only
// the mount tells it from the tree. What is mounted inside (and the directories leading to it)
// stays where it is; the rest is removed, and the removal then fails with EXDEV.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/posix/directory_stream.h"
#include "platform/posix/fd.h"
#include "platform/posix/remove_tree_at.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

bool out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

// Other threads give their descriptors back within moments; wait for that rather than fail.
// About ten seconds in all before giving up.
template <class Call>
auto retry_while_out_of_descriptors(Call call) {
  for (int attempt = 0;; ++attempt) {
    auto result = call();
    if (result >= 0 || !out_of_descriptors(errno) || attempt == 200) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? 1 : 50));
  }
}

using posix::Fd;
using Directory = posix::DirectoryStream;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t mount = 0;
  bool operator==(const Identity&) const = default;
};

// statx tells a descriptor's mount from Linux 5.8 on; before that (or where a filter refuses
// statx) only /proc does.
bool identify(int fd, Identity& out) {
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &info) == 0) {
    out.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    out.inode = info.stx_ino;
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
      out.mount = info.stx_mnt_id;
      return true;
    }
  } else {
    struct stat fallback {};
    if (::fstat(fd, &fallback) != 0) return false;
    out.device = fallback.st_dev;
    out.inode = fallback.st_ino;
  }
  if (const auto mount = posix::mount_id_from_fdinfo(fd)) {
    out.mount = *mount;
    return true;
  }
  // Not ENOENT, which would read as a tree already gone: a tree whose mounts cannot be told
  // apart stays.
  errno = ENOTSUP;
  return false;
}

// Opens the directory `name` in `parent` without following a link. A directory without read or
// search permission is opened up once, and only when it lies on the tree's device and mount
// (`tree`): the mode is changed through a descriptor of the entry itself, never through a name
// that a link or a mount swapped in could redirect. -1 with EXDEV: another mount, not touched.
int open_child_directory(int parent, const char* name, const Identity& tree) {
  const auto open_it = [&] {
    return retry_while_out_of_descriptors([&] { return ::openat(parent, name, posix::directory_flags); });
  };
  const int fd = open_it();
  if (fd >= 0 || errno != EACCES) return fd;
  const int entry_fd = retry_while_out_of_descriptors(
      [&] { return ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (entry_fd < 0) return -1;
  const Fd entry_holder(entry_fd);
  Identity entry;
  if (!identify(entry_fd, entry)) return -1;
  if (entry.device != tree.device || entry.mount != tree.mount) {
    errno = EXDEV;
    return -1;
  }
  // A mode cannot be set through an O_PATH descriptor itself, but through its /proc link.
  if (::chmod(("/proc/self/fd/" + std::to_string(entry_fd)).c_str(), 0700) != 0) {
    if (errno == ENOENT) errno = EACCES;
    return -1;
  }
  return open_it();
}

struct Entry {
  std::string name;
  bool maybe_directory;  ///< a directory, or of a type the listing did not say
};

// The entries of `dir`, read from its start.
int list_directory(DIR* dir, std::vector<Entry>& entries) {
  entries.clear();
  ::rewinddir(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(Entry{std::string(name), entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN});
  }
  return errno;
}

// Unlinks a non-directory entry of `dir`; a directory without write permission is opened up
// once. EISDIR: the entry is a directory after all.
int unlink_entry(int dir, const char* name) {
  if (::unlinkat(dir, name, 0) == 0 || errno == ENOENT) return 0;
  if ((errno == EACCES || errno == EPERM) && ::fchmod(dir, 0700) == 0 &&
      (::unlinkat(dir, name, 0) == 0 || errno == ENOENT))
    return 0;
  return errno;
}

// Removes the now empty directory `name` of `dir`. ENOTEMPTY and ENOTDIR are handed back: the
// caller lists `dir` again and deals with what it finds there.
int remove_empty_directory(int dir, const char* name) {
  if (::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
  if ((errno == EACCES || errno == EPERM) && ::fchmod(dir, 0700) == 0 &&
      (::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT))
    return 0;
  return errno;
}

/// One level of the walk below the root: the name it has in its parent and what it is.
struct Level {
  std::string name;
  Identity identity;
  bool keeps = false;  ///< something in it stays (a mount), so it stays too
};

class TreeRemoval {
 public:
  TreeRemoval(int parent, std::string root_name) : parent_(parent), root_name_(std::move(root_name)) {}

  int run() {
    if (int error = open_root(); error != 0) return error == ENOENT ? 0 : error;
    std::vector<Entry> entries;
    while (current_.get() >= 0) {
      if (int error = list_directory(current_.stream(), entries); error != 0) return error;
      int error = 0;
      bool descended = false;
      for (const Entry& entry : entries) {
        bool is_directory = entry.maybe_directory;
        if (!is_directory) {
          error = unlink_entry(current_.get(), entry.name.c_str());
          // The entry is a directory after all (a type the listing got wrong or a swap).
          if (error == EISDIR || error == EPERM) {
            is_directory = true;
            error = 0;
          }
          // Something is mounted on the file: it stays, and so does this directory.
          if (error == EBUSY) {
            keep(EBUSY);
            error = 0;
          }
        }
        if (is_directory) descended = descend(entry.name, error);
        if (error != 0) return error;
        if (descended) break;
      }
      if (descended) continue;
      if (levels_.empty()) {
        error = root_keeps_ ? leave_root() : remove_root();
      } else {
        error = ascend();
      }
      if (error != 0) return error;
    }
    return kept_error_;
  }

 private:
  bool& keeps_here() { return levels_.empty() ? root_keeps_ : levels_.back().keeps; }

  // What stays is left in place and the walk goes on; the removal fails in the end with the
  // first reason.
  void keep(int reason) {
    keeps_here() = true;
    if (kept_error_ == 0) kept_error_ = reason;
  }

  bool is_kept(const Identity& identity) const {
    return std::find(kept_.begin(), kept_.end(), identity) != kept_.end();
  }

  // Whether a directory lies on another file system or mount than the tree: a bind mount of a
  // directory of the same file system has the tree's device number, but not its mount.
  bool is_other_mount(const Identity& identity) const {
    return identity.device != root_.device || identity.mount != root_.mount;
  }

  // Leaves current_ empty when there is nothing to walk. Something mounted on the root itself
  // is not the tree's: it stays whole (EXDEV).
  int open_root() {
    if (!identify(parent_, parent_identity_)) return errno;
    const int fd = open_child_directory(parent_, root_name_.c_str(), parent_identity_);
    // A root that is not a directory (a link put in its place) is itself what is removed.
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) return unlink_entry(parent_, root_name_.c_str());
    if (fd < 0) return errno;
    current_ = Directory(Fd(fd));
    if (current_.get() < 0) return ENOMEM;
    if (!identify(fd, root_)) return errno;
    if (root_.device != parent_identity_.device || root_.mount != parent_identity_.mount) {
      current_.reset();
      return EXDEV;
    }
    return 0;
  }

  // Enters the directory `name` of the current one; false (with `error` still 0) when there is
  // nothing to enter: it is gone, it was not a directory and has been unlinked, or it stays.
  bool descend(const std::string& name, int& error) {
    const int fd = open_child_directory(current_.get(), name.c_str(), root_);
    if (fd < 0) {
      if (errno == ENOENT) return false;
      if (errno == EXDEV) {
        keep(EXDEV);
        return false;
      }
      if (errno == ELOOP || errno == ENOTDIR) {
        error = unlink_entry(current_.get(), name.c_str());
        return false;
      }
      error = errno;
      return false;
    }
    Directory child{Fd(fd)};
    Identity identity;
    if (child.get() < 0) {
      error = ENOMEM;
      return false;
    }
    if (!identify(fd, identity)) {
      error = errno;
      return false;
    }
    if (is_other_mount(identity)) {
      keep(EXDEV);
      return false;
    }
    if (is_kept(identity)) {
      keeps_here() = true;
      return false;
    }
    levels_.push_back(Level{name, identity});
    current_ = std::move(child);
    return true;
  }

  // Leaves the emptied current directory for its parent and removes it there, unless something
  // in it stays. The parent is reached through "..", which is trusted only when it is the very
  // directory the walk came from: a directory moved away meanwhile starts the walk again from
  // the root.
  int ascend() {
    const Identity expected = levels_.size() >= 2 ? levels_[levels_.size() - 2].identity : root_;
    Fd parent(
        retry_while_out_of_descriptors([&] { return ::openat(current_.get(), "..", posix::directory_flags); }));
    Identity found;
    if (parent.get() >= 0 && identify(parent.get(), found) && found == expected) {
      current_ = Directory(std::move(parent));
      if (current_.get() < 0) return ENOMEM;
      const Level left = std::move(levels_.back());
      levels_.pop_back();
      if (left.keeps) {
        kept_.push_back(left.identity);
        keeps_here() = true;
        return 0;
      }
      return settle(remove_empty_directory(current_.get(), left.name.c_str()));
    }
    parent.reset();
    return restart();
  }

  // The root holds what stays: the walk ends, the root with it in place.
  int leave_root() {
    current_.reset();
    return 0;
  }

  // Leaves current_ empty once the root is gone, else open on the root to list it again.
  int remove_root() {
    current_.reset();
    const int error = remove_empty_directory(parent_, root_name_.c_str());
    if (error == ENOTDIR) return unlink_entry(parent_, root_name_.c_str());
    if (error == ENOTEMPTY || error == EEXIST) {
      if (int refilled = settle(error); refilled != 0) return refilled;
      return reopen_root();
    }
    return error;
  }

  // ENOTEMPTY: something is still writing into the directory (a process that is being
  // ended); it is listed again, a bounded number of times. ENOTDIR: a link now stands where the
  // directory was, which the next listing unlinks.
  int settle(int error) {
    if (error == ENOTDIR) return 0;
    if (error != ENOTEMPTY && error != EEXIST) return error;
    if (++refills_ > 100) return error;
    std::this_thread::sleep_for(std::chrono::milliseconds(refills_ < 10 ? 0 : 10));
    return 0;
  }

  int restart() {
    if (++restarts_ > 100) return ELOOP;
    return reopen_root();
  }

  // The root is walked again only when it is still the directory the walk started from; gone,
  // it leaves current_ empty and the walk ends.
  int reopen_root() {
    levels_.clear();
    root_keeps_ = false;
    current_.reset();
    const int fd = open_child_directory(parent_, root_name_.c_str(), parent_identity_);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    current_ = Directory(Fd(fd));
    if (current_.get() < 0) return ENOMEM;
    Identity identity;
    if (!identify(fd, identity)) return errno;
    return identity == root_ ? 0 : EXDEV;
  }

  int parent_;
  Identity parent_identity_;
  std::string root_name_;
  Identity root_;
  Directory current_;
  std::vector<Level> levels_;
  bool root_keeps_ = false;
  std::vector<Identity> kept_;  ///< directories that stay because something in them does
  int kept_error_ = 0;          ///< why the first thing that stays could not go
  int refills_ = 0;
  int restarts_ = 0;
};

}  // namespace

namespace posix {

std::optional<std::uint64_t> mount_id_from_fdinfo(int fd) noexcept {
  try {
    std::string text;
    const int read = retry_while_out_of_descriptors([&] {
      if (auto error = read_whole_file("/proc/self/fdinfo/" + std::to_string(fd), text)) {
        errno = error->code;
        return -1;
      }
      return 0;
    });
    if (read != 0) return std::nullopt;
    constexpr std::string_view key = "mnt_id:";
    for (std::size_t line = 0; line < text.size();) {
      const std::size_t end = std::min(text.find('\n', line), text.size());
      std::string_view entry(text.data() + line, end - line);
      if (entry.starts_with(key)) {
        entry.remove_prefix(key.size());
        while (!entry.empty() && (entry.front() == '\t' || entry.front() == ' ')) entry.remove_prefix(1);
        std::uint64_t id = 0;
        const auto [rest, error] = std::from_chars(entry.data(), entry.data() + entry.size(), id);
        if (error == std::errc() && rest != entry.data()) return id;
        return std::nullopt;
      }
      line = end + 1;
    }
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<SystemError> remove_tree_at(int parent, const std::string& name) noexcept {
  try {
    if (const int error = TreeRemoval(parent, name).run(); error != 0) return SystemError{error};
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return SystemError{ENOMEM};
  }
}

}  // namespace posix

std::optional<SystemError> remove_tree(const std::string& path) noexcept {
  try {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : trimmed.substr(0, slash);
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/") return SystemError{EINVAL};
    const int parent_fd =
        retry_while_out_of_descriptors([&] { return ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (parent_fd < 0) return errno == ENOENT ? std::nullopt : std::optional<SystemError>(SystemError{errno});
    const Fd parent_holder(parent_fd);
    return posix::remove_tree_at(parent_fd, name);
  } catch (const std::bad_alloc&) {
    return SystemError{ENOMEM};
  }
}

}  // namespace platform
