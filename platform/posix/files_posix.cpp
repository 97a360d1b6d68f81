/*
 * Implements the file and directory calls on POSIX, reporting a failure as a SystemError with the
 * errno value. The bounded reads, the comparison and FileReader get their descriptor from
 * open_regular_file and wrap it in Fd at once, so that early returns close it. write_whole_file
 * and read_whole_file open the path directly, without looking at the kind of file. Interrupted
 * calls and short reads or writes are handled by the helpers of io.h.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/existing_path.h"
#include "platform/files.h"
#include "platform/posix/fd.h"
#include "platform/posix/io.h"

namespace platform {
namespace {

using posix::Fd;
using posix::read_up_to;
using posix::retry_on_eintr;

// A directory gets its own code, EISDIR; other kinds, such as a FIFO or a device, share EINVAL.
SystemError not_a_regular_file(const struct stat& info) {
  return SystemError{S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
}

// Opens a regular file (links followed) for reading; anything else is refused both before it is
// opened and once it is open. Non-blocking and never a controlling terminal, in case the entry
// was swapped for a FIFO or a device between the two looks. `size` is the open file's.
std::optional<SystemError> open_regular_file(const std::string& path, int& fd, std::uint64_t& size) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return SystemError{errno};
  if (!S_ISREG(info.st_mode)) return not_a_regular_file(info);
  Fd opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (opened.get() < 0) return SystemError{errno};
  if (::fstat(opened.get(), &info) != 0) return SystemError{errno};
  if (!S_ISREG(info.st_mode)) return not_a_regular_file(info);
  size = static_cast<std::uint64_t>(info.st_size);
  // Released only after the last check, so a refusal above still closes the file through Fd. The
  // caller owns the descriptor from here; on failure neither output is set.
  fd = opened.release();
  return std::nullopt;
}

}  // namespace

// The umask narrows the mode. A path that already exists fails with EEXIST, even if it is a
// directory.
std::optional<SystemError> create_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return SystemError{errno};
  return std::nullopt;
}

std::optional<SystemError> create_directories(const std::string& path) {
  // Walk the components from the root; mkdir each one and accept those that already exist.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    // For "/a/b" the prefixes are "/a" and then "/a/b": the search starts at 1 to skip the leading
    // slash, and npos makes substr take the whole path. A doubled or trailing slash only repeats a
    // directory that exists by then.
    const std::string prefix = path.substr(0, end);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return SystemError{errno};
    if (end == std::string::npos) break;
  }
  // EEXIST is also what mkdir says of a plain file, so the last component is checked here. An
  // empty path, skipped by the loop, fails here with ENOENT.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return SystemError{errno};
  if (!S_ISDIR(info.st_mode)) return SystemError{ENOTDIR};
  return std::nullopt;
}

// Truncates and writes in place, so a failure midway leaves the file cut short or partly written.
// Links are followed.
std::optional<SystemError> write_whole_file(const std::string& path, std::string_view bytes) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return SystemError{errno};
  if (const int error = posix::write_all(fd.get(), bytes)) return SystemError{error};
  return std::nullopt;
}

std::optional<SystemError> read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return SystemError{errno};
  if (const int error = posix::read_all(fd.get(), out)) {
    // read_all keeps what it read before failing; it is dropped so that a caller never sees part
    // of a file.
    out.clear();
    return SystemError{error};
  }
  return std::nullopt;
}

// A file longer than the limit is not an error: with a limit of 10000, one of 20003 bytes yields
// its first 10000. The answer of read_up_to that tells the two apart is ignored here.
std::optional<SystemError> read_regular_file(const std::string& path, std::string& out, std::size_t limit) {
  // Needed beyond tidiness: read_up_to counts what out already holds against the limit.
  out.clear();
  int raw_fd = -1;
  std::uint64_t size = 0;
  if (auto refused = open_regular_file(path, raw_fd, size)) return refused;
  Fd fd(raw_fd);
  const auto read = read_up_to(fd.get(), out, limit);
  if (const auto* error = std::get_if<SystemError>(&read)) {
    out.clear();
    return *error;
  }
  return std::nullopt;
}

// True means read whole and false means larger than the limit; in the second case, as after an
// error, out is left empty.
std::variant<bool, SystemError> read_regular_file_within(const std::string& path, std::string& out,
                                                         std::size_t limit) {
  out.clear();
  int raw_fd = -1;
  std::uint64_t size = 0;
  if (auto refused = open_regular_file(path, raw_fd, size)) return *refused;
  Fd fd(raw_fd);
  // Refuses by size before anything is read or reserved, which also keeps the reserve below within
  // the limit. The size may be 0 for /proc files or outdated if the file grows, so read_up_to
  // checks the limit again.
  if (size > limit) return false;
  out.reserve(static_cast<std::size_t>(size));
  const auto read = read_up_to(fd.get(), out, limit);
  if (const bool* whole = std::get_if<bool>(&read); whole != nullptr && *whole) return true;
  out.clear();
  // Clearing alone keeps the capacity, which may be as large as the limit; this asks for it to be
  // given back.
  out.shrink_to_fit();
  return read;
}

std::variant<bool, SystemError> file_content_equals(const std::string& path, std::string_view bytes) {
  int raw_fd = -1;
  std::uint64_t size = 0;
  if (auto refused = open_regular_file(path, raw_fd, size)) return *refused;
  Fd fd(raw_fd);
  // A file of another size differs without a byte read (one whose size the system does not know,
  // such as those of /proc, reads as empty and is compared).
  if (size != 0 && size != bytes.size()) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t got = retry_on_eintr([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (got < 0) return SystemError{errno};
    // At the end of the file, the two are equal only if no expected bytes are left over.
    if (got == 0) return bytes.empty();
    const auto size = static_cast<std::size_t>(got);
    // bytes holds what is still to be matched, so a piece longer than it means the file goes on
    // too far. With 200003 expected bytes and full reads, three pieces of 65536 leave 3395 for the
    // fourth.
    if (size > bytes.size() || bytes.substr(0, size) != std::string_view(buffer, size)) return false;
    bytes.remove_prefix(size);
  }
}

// The handle becomes -1 before the descriptor is closed, so a second call cannot close a number
// since reused for another file.
void FileReader::close() noexcept { Fd(static_cast<int>(std::exchange(handle_, -1))).reset(); }

std::variant<FileReader, SystemError> FileReader::open(const std::string& path) {
  int raw_fd = -1;
  std::uint64_t size = 0;
  if (auto refused = open_regular_file(path, raw_fd, size)) return *refused;
  Fd fd(raw_fd);
  // The reader takes over the descriptor and remembers the size at opening, which read_at relies
  // on.
  return FileReader(fd.release(), size);
}

// pread leaves the file offset alone, so reads do not disturb each other. It may return fewer
// bytes than the buffer holds.
std::variant<std::size_t, SystemError> FileReader::read_at(std::uint64_t offset,
                                                           std::span<char> buffer) const {
  const ssize_t got = retry_on_eintr([&] {
    return ::pread(static_cast<int>(handle_), buffer.data(), buffer.size(), static_cast<off_t>(offset));
  });
  if (got < 0) return SystemError{errno};
  // Nothing read before the remembered size means the file shrank after opening: with size 100, an
  // empty read at 40 is EIO, while one at 100 is a normal end.
  if (got == 0 && offset < size_ && !buffer.empty()) return SystemError{EIO};
  return static_cast<std::size_t>(got);
}

// Links are followed, so a dangling one counts as missing, as does a path that stat fails on for
// another reason.
bool path_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

namespace detail {

std::variant<std::string, SystemError> resolve_existing_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence the free as deleter.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return SystemError{errno};
  return std::string(real.get());
}

}  // namespace detail
}  // namespace platform
