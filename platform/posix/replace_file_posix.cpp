#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/fd.h"
#include "platform/posix/io.h"
#include "platform/replacement_file.h"
#include "platform/replacement_name.h"

namespace platform {
namespace {

using posix::Fd;
using posix::retry_on_eintr;

// A path as the calls take it: whole (AT_FDCWD), or its last component in the folder.
struct At {
  int dir;
  const char* name;
};

At at(std::intptr_t directory, const std::string& path) {
  if (directory < 0) return {AT_FDCWD, path.c_str()};
  return {static_cast<int>(directory), path.c_str() + file_name_start(path)};
}

// The new file keeps an existing regular file's permission bits; a new one (or one that
// replaces a link) gets what the umask leaves of 0666, from the exclusive creation.
std::optional<SystemError> keep_permissions(int fd, At target) {
  struct stat old {};
  if (::fstatat(target.dir, target.name, &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode))
    return std::nullopt;
  if (::fchmod(fd, old.st_mode & 07777) != 0) return SystemError{errno};
  return std::nullopt;
}

}  // namespace

SystemError replacement_is_a_directory_error() { return SystemError{EISDIR}; }
SystemError replacement_cancelled_error() { return SystemError{ECANCELED}; }
SystemError replacement_no_memory_error() { return SystemError{ENOMEM}; }

std::optional<SystemError> ReplacementFile::create(std::string path, bool& name_taken) {
  close();
  path_ = std::move(path);
  const At where = at(directory_, path_);
  const int fd = ::openat(where.dir, where.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    name_taken = error == EEXIST;
    return SystemError{error};
  }
  handle_ = fd;
  return std::nullopt;
}

std::optional<SystemError> ReplacementFile::write(std::string_view piece) {
  if (const int error = posix::write_all(static_cast<int>(handle_), piece)) return SystemError{error};
  return std::nullopt;
}

std::optional<SystemError> ReplacementFile::finish(const std::string& target) {
  const int fd = static_cast<int>(handle_);
  if (auto error = keep_permissions(fd, at(directory_, target))) return error;
  if (retry_on_eintr([&] { return ::fsync(fd); }) != 0) return SystemError{errno};
  return std::nullopt;
}

// Renamed while still open; a failed close after a successful fsync loses nothing, the data
// is already on disk.
std::optional<SystemError> ReplacementFile::close_and_move(const std::string& target) {
  std::optional<SystemError> error;
  const At from = at(directory_, path_);
  const At to = at(directory_, target);
  if (::renameat(from.dir, from.name, to.dir, to.name) != 0) error = SystemError{errno};
  close();
  return error;
}

void ReplacementFile::close() noexcept { Fd(static_cast<int>(std::exchange(handle_, -1))).reset(); }

void ReplacementFile::remove() const {
  const At where = at(directory_, path_);
  ::unlinkat(where.dir, where.name, 0);
}

// Makes the rename itself durable. Some file systems cannot sync a directory (EINVAL); the
// rename is then as durable as they make it.
std::optional<SystemError> ReplacementFile::sync_directory(const std::string& dir_prefix) const {
  Fd opened;
  if (directory_ < 0) {
    const std::string dir = dir_prefix.empty() ? "." : dir_prefix;
    opened = Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.get() < 0) return SystemError{errno};
  }
  const int fd = directory_ < 0 ? opened.get() : static_cast<int>(directory_);
  const int synced = retry_on_eintr([&] { return ::fsync(fd); });
  const int error = errno;
  opened.reset();
  if (synced != 0 && error != EINVAL) return SystemError{error};
  return std::nullopt;
}

}  // namespace platform
