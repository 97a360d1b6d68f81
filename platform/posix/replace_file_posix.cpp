#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/live_resources_platform.h"
#include "platform/posix/fd.h"
#include "platform/posix/io.h"
#include "platform/replacement_name.h"

namespace platform {
namespace {

// Enough attempts to get past any number of leftovers of the same name; each name is random.
constexpr int name_attempts = 100;

using posix::Fd;
using posix::retry_on_eintr;

// The new file keeps an existing regular file's permission bits; a new one (or one that
// replaces a link) gets what the umask leaves of 0666, from the exclusive creation.
std::optional<SystemError> keep_permissions(int fd, const std::string& path) {
  struct stat old {};
  if (::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return std::nullopt;
  if (::fchmod(fd, old.st_mode & 07777) != 0) return SystemError{errno};
  return std::nullopt;
}

// Makes the rename itself durable. Some file systems cannot sync a directory (EINVAL); the
// rename is then as durable as they make it.
std::optional<SystemError> sync_directory(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return SystemError{errno};
  const int synced = retry_on_eintr([&] { return ::fsync(fd.get()); });
  const int error = errno;
  fd.reset();
  if (synced != 0 && error != EINVAL) return SystemError{error};
  return std::nullopt;
}

// Creates the temporary beside `path` and enters it into the live registry, under the guard
// that keeps a clean-up from running between the two.
std::optional<SystemError> create_temporary(const std::string& dir_prefix, std::string_view name,
                                            std::string& temporary, Fd& fd) {
  const live::StartGuard guard;
  if (!guard.allowed()) return SystemError{ECANCELED};
  for (int attempt = 0;; ++attempt) {
    temporary = dir_prefix + replacement_temporary_name(name);
    fd = Fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() >= 0) break;
    if (errno != EEXIST || attempt == name_attempts) return SystemError{errno};
  }
  if (!live::add_temporary_file(temporary)) {
    fd.reset();
    ::unlink(temporary.c_str());
    return SystemError{ENOMEM};
  }
  return std::nullopt;
}

// Everything from the filled temporary to the renamed file; the temporary is gone afterwards
// unless this succeeded.
std::optional<SystemError> write_and_rename(
    int fd, const std::string& temporary, const std::string& path,
    const std::function<std::optional<SystemError>(const WritePiece&)>& content) {
  const auto write_piece = [fd](std::string_view piece) -> std::optional<SystemError> {
    if (const int error = posix::write_all(fd, piece)) return SystemError{error};
    return std::nullopt;
  };
  if (auto error = content(write_piece)) return error;
  if (auto error = keep_permissions(fd, path)) return error;
  if (retry_on_eintr([&] { return ::fsync(fd); }) != 0) return SystemError{errno};
  if (::rename(temporary.c_str(), path.c_str()) != 0) return SystemError{errno};
  return std::nullopt;
}

}  // namespace

std::optional<SystemError> replace_whole_file(const std::string& path, std::string_view bytes) {
  return replace_whole_file(path, [bytes](const WritePiece& write) { return write(bytes); });
}

std::optional<SystemError> replace_whole_file(
    const std::string& path, const std::function<std::optional<SystemError>(const WritePiece&)>& content) {
  const std::size_t name_start = file_name_start(path);
  const std::string dir_prefix = path.substr(0, name_start);
  const std::string_view name = std::string_view(path).substr(name_start);
  if (name.empty()) return SystemError{EISDIR};

  std::string temporary;
  Fd fd;
  if (auto error = create_temporary(dir_prefix, name, temporary, fd)) return error;
  // Closed in any case (a failed close after a successful fsync loses nothing: the data is
  // already on disk); removed unless it was renamed over the file.
  const auto close_temporary = [&](bool renamed) {
    fd.reset();
    if (!renamed) ::unlink(temporary.c_str());
    live::remove_temporary_file(temporary);
  };
  std::optional<SystemError> error;
  try {
    error = write_and_rename(fd.get(), temporary, path, content);
  } catch (...) {
    close_temporary(false);
    throw;
  }
  close_temporary(!error);
  if (error) return error;
  return sync_directory(dir_prefix.empty() ? "." : dir_prefix);
}

}  // namespace platform
