/*
 * Opens, reads, replaces and removes files in a folder reached from a root one name at a time,
 * each step relative to the descriptor of the folder before. The root itself may be a link, but
 * nothing below it may. The resulting object owns the last folder's descriptor, and its file
 * operations take a single plain name, checked before any system call. The path text is carried
 * along to name the target of a replacement.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/directory_beneath.h"
#include "platform/posix/fd.h"
#include "platform/posix/io.h"
#include "platform/replacement_file.h"

namespace platform {
namespace {

using posix::Fd;
using posix::retry_on_eintr;

// A component is one name: never empty, `.`, `..` or with a separator in it.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Why an entry that is not what was wanted is refused: a link as a link, else by its kind.
SystemError refusal(const struct stat& info, bool wanted_directory) {
  if (S_ISLNK(info.st_mode)) return SystemError{ELOOP};
  if (wanted_directory) return SystemError{ENOTDIR};
  return SystemError{S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
}

// Opens the folder `name` of `parent` itself: O_NOFOLLOW refuses a link (ELOOP), O_DIRECTORY
// anything else (ENOTDIR); the lstat after a failure says which it was.
std::variant<Fd, SystemError> open_child_directory(int parent, const std::string& name, bool create) {
  for (int attempt = 0;; ++attempt) {
    Fd fd(retry_on_eintr(
        [&] { return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
    if (fd.get() >= 0) return fd;
    const int error = errno;
    struct stat info {};
    if (error == ENOENT && create && attempt == 0) {
      // EEXIST means another process or thread made the entry first; the second open then decides
      // whether it really is a folder. Only the first attempt creates, so a folder that vanishes
      // again ends in ENOENT instead of looping.
      if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST) return SystemError{errno};
      continue;
    }
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      return refusal(info, true);
    return SystemError{error};
  }
}

}  // namespace

// The handle is set to -1 before the descriptor is closed, so a repeated close cannot hit a number
// that has since been reused.
void DirectoryBeneath::close() noexcept { Fd(static_cast<int>(std::exchange(handle_, -1))).reset(); }

std::variant<DirectoryBeneath, SystemError> DirectoryBeneath::open(const std::string& root, std::string_view relative,
                                                                   bool create, std::string& reached) {
  // On failure this names the part that failed, counted from the root; it stays empty when the
  // root itself could not be opened.
  reached.clear();
  Fd dir(retry_on_eintr([&] { return ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (dir.get() < 0) return SystemError{errno};
  std::string path = root;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string name(relative.substr(0, slash));
    // "a/b" gives "a", then "b". One trailing slash is accepted, since "a/" leaves nothing after
    // "a", but "a//b" gives an empty second name and fails with EINVAL.
    relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    if (!reached.empty()) reached += '/';
    reached += name;
    if (!plain_name(name)) return SystemError{EINVAL};
    auto child = open_child_directory(dir.get(), name, create);
    if (auto* error = std::get_if<SystemError>(&child)) return *error;
    // The child is already open when its parent's descriptor is replaced, so the walk does not
    // hold one descriptor per level.
    dir = std::move(std::get<Fd>(child));
    path += '/';
    path += name;
  }
  return DirectoryBeneath(dir.release(), std::move(path));
}

std::variant<FileReader, SystemError> DirectoryBeneath::open_file(std::string_view name) const {
  const std::string entry(name);
  if (!plain_name(entry)) return SystemError{EINVAL};
  const int dir = static_cast<int>(handle_);
  struct stat info {};
  if (::fstatat(dir, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return SystemError{errno};
  // Checked before opening, so that a device or FIFO found here is refused without being opened.
  if (!S_ISREG(info.st_mode)) return refusal(info, false);
  // Non-blocking, in case the entry was swapped for a FIFO since it was looked at.
  Fd fd(retry_on_eintr(
      [&] { return ::openat(dir, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
  if (fd.get() < 0) return SystemError{errno};
  // The kind and size are taken again from the open descriptor, because the name may have come to
  // mean another file since the first look.
  if (::fstat(fd.get(), &info) != 0) return SystemError{errno};
  if (!S_ISREG(info.st_mode)) return refusal(info, false);
  return FileReader(fd.release(), static_cast<std::uint64_t>(info.st_size));
}

std::optional<SystemError> DirectoryBeneath::replace_file(
    std::string_view name, const std::function<std::optional<SystemError>(const WritePiece&)>& content) const {
  if (!plain_name(name)) return SystemError{EINVAL};
  ReplacementFile file(handle_);
  std::string target = path_;
  target += '/';
  target += name;
  return replace_with(file, target, content);
}

std::optional<SystemError> DirectoryBeneath::remove_file(std::string_view name) const {
  const std::string entry(name);
  if (!plain_name(entry)) return SystemError{EINVAL};
  // Without AT_REMOVEDIR a folder is refused, and a link is removed itself, not its target. A
  // missing file is reported as ENOENT.
  if (::unlinkat(static_cast<int>(handle_), entry.c_str(), 0) != 0) return SystemError{errno};
  return std::nullopt;
}

}  // namespace platform
