#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/directory_listing.h"
#include "platform/files.h"

namespace platform {
namespace {

// Walks with directory descriptors, so that no path grows past PATH_MAX and no link is entered.
void list_into(int dir_fd, const std::string& prefix, std::vector<std::string>& out) {
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      const int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) list_into(child, prefix + name + "/", out);
    } else {
      out.push_back(prefix + name);
    }
  }
  ::closedir(dir);
}

}  // namespace

std::vector<std::string> list_files_below(const std::string& dir) {
  std::vector<std::string> files;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) list_into(fd, "", files);
  return files;
}

std::optional<SystemError> remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return SystemError{errno};
  return std::nullopt;
}

}  // namespace platform
