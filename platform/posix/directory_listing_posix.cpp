/*
 * Lists the files below a folder as paths relative to it, in the order the system returns them,
 * and removes single files. Listing is best effort: what cannot be opened or examined is left out
 * without an error, so an unreadable root looks like an empty one.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/directory_listing.h"
#include "platform/files.h"
#include "platform/posix/directory_stream.h"
#include "platform/posix/fd.h"

namespace platform {
namespace {

// Walks with directory descriptors, so that no path grows past PATH_MAX and no link is entered.
void list_into(posix::Fd dir_fd, const std::string& prefix, std::vector<std::string>& out) {
  const posix::DirectoryStream dir(std::move(dir_fd));
  if (dir.stream() == nullptr) return;
  while (const dirent* entry = ::readdir(dir.stream())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(dir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      posix::Fd child(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // The parent's stream stays open during the recursion, so descriptors in use grow with the
      // depth.
      if (child.get() >= 0) list_into(std::move(child), prefix + name + "/", out);
    } else {
      // Everything that is not a folder lands here, links included: "c" under prefix "a/b/"
      // becomes "a/b/c".
      out.push_back(prefix + name);
    }
  }
}

}  // namespace

std::vector<std::string> list_files_below(const std::string& dir) {
  std::vector<std::string> files;
  posix::Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) list_into(std::move(fd), "", files);
  return files;
}

std::optional<SystemError> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return SystemError{errno};
  return std::nullopt;
}

}  // namespace platform
