#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/system_error.h"

namespace platform {

/// The characters that separate the components of a path on this platform.
#ifdef _WIN32
inline constexpr std::string_view path_separators = "/\\";
#else
inline constexpr std::string_view path_separators = "/";
#endif

/// Creates the directory in its existing parent; a missing parent is an error (NotFound).
std::optional<SystemError> create_directory(const std::string& path);

/// Creates the directory and any missing parent; an existing directory is no error.
std::optional<SystemError> create_directories(const std::string& path);

/// Creates the file or replaces its contents with `bytes`.
std::optional<SystemError> write_whole_file(const std::string& path, std::string_view bytes);

/// Makes the file at `path` hold `bytes` by writing a temporary beside it and renaming it over
/// the old one, so that whatever happens (an error, a signal, a crash after the flush) the file
/// is either the old one or the new one, never a mixture. The temporary, named
/// ".<name>.golden-tmp-XXXXXX" in the same directory, is flushed to disk before the rename (the
/// directory after it on POSIX), removed on any error, and known to the registry of
/// live_resources.h while it exists, so an early end of the process removes it too; only an end
/// that runs no clean-up (SIGKILL, power loss) can leave one behind. A link at `path` is
/// replaced by a regular file: its target is never written. An existing regular file's
/// permissions are kept. Refused with ECANCELED (ERROR_CANCELLED) once cleanup_live_resources
/// has run.
std::optional<SystemError> replace_whole_file(const std::string& path, std::string_view bytes);

/// Writes the next piece of a file's content.
using WritePiece = std::function<std::optional<SystemError>(std::string_view)>;

/// As replace_whole_file, with the content written piece by piece by `content` through the
/// function it is given, so that a large content is never held whole. The file is replaced
/// only when `content` returns no error (it returns the first error of the writes, or its
/// own); an exception from `content` removes the temporary and passes on.
std::optional<SystemError> replace_whole_file(
    const std::string& path, const std::function<std::optional<SystemError>(const WritePiece&)>& content);

/// Reads the whole file as bytes into `out` (replacing its contents).
std::optional<SystemError> read_whole_file(const std::string& path, std::string& out);

/// Reads at most `limit` bytes from the start of a regular file into `out` (replacing its
/// contents), links followed. Anything else at the path is refused, both before it is opened
/// and once it is open, so a FIFO, a device or a socket can neither block the caller nor be
/// disturbed by it: a directory with the platform's is-a-directory error, the other kinds with
/// its invalid-input error.
std::optional<SystemError> read_regular_file(const std::string& path, std::string& out, std::size_t limit);

/// Reads the whole of a regular file into `out` (replacing its contents), links followed, when it
/// holds at most `limit` bytes: true. A larger file is not read: false, with `out` empty. The
/// size of the opened file (fstat; GetFileInformationByHandle on Windows) decides before
/// anything is read, so a large file costs neither time nor memory; one that grows past the
/// limit while it is read is found out by one byte past it, never holding more than `limit`.
/// Anything but a regular file is refused as by read_regular_file.
std::variant<bool, SystemError> read_regular_file_within(const std::string& path, std::string& out,
                                                         std::size_t limit);

/// Whether the file holds exactly `bytes`; read in pieces, so the file is never held whole, and
/// not at all when its size differs. Only a regular file (links followed) is read, refused
/// otherwise as by read_regular_file, so a FIFO or a device can neither block the caller nor
/// feed it without end.
std::variant<bool, SystemError> file_content_equals(const std::string& path, std::string_view bytes);

/// A regular file open for reading at any offset, so that a large file can be compared or
/// shown a window at a time. Opened, and refused, as read_regular_file opens a file.
class FileReader {
 public:
  FileReader() = default;
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  static std::variant<FileReader, SystemError> open(const std::string& path);

  /// The file's size when it was opened.
  std::uint64_t size() const { return size_; }
  /// Reads up to `buffer.size()` bytes from `offset`; how many it read, 0 at or past `size()`.
  /// A file cut shorter since it was opened fails the read (EIO, ERROR_HANDLE_EOF).
  std::variant<std::size_t, SystemError> read_at(std::uint64_t offset, std::span<char> buffer) const;

 private:
  friend class DirectoryBeneath;  // opens one relative to a folder's handle
  FileReader(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}
  void close() noexcept;

  std::intptr_t handle_ = -1;  ///< the descriptor (POSIX) or handle (Windows); -1 when closed
  std::uint64_t size_ = 0;
};

/// Whether anything exists at the path, links followed.
bool path_exists(const std::string& path);

/// Where the absolute `path` leads, as the system names it: every link on the way followed and
/// every `.` and `..` read. Of a path that does not exist, the deepest part that does is resolved
/// and the rest appended as written (a link that leads nowhere counts as not existing). The
/// error is the first one other than a part not being there.
std::variant<std::string, SystemError> resolved_path(const std::string& path);

/// Removes the file (a link itself, never its target).
std::optional<SystemError> remove_file(const std::string& path);

/// Removes a directory tree without ever leaving it, also while another process changes it:
/// no symbolic link or junction is followed (one in the tree is removed itself), and nothing
/// mounted inside is entered, another file system or a bind mount of a folder of the same one
/// (told apart by mount, not by device number alone): it stays in place with the directories
/// leading to it, the rest is removed, and the removal fails with EXDEV (EBUSY for a file
/// mounted on). No depth is too deep. It holds at most three descriptors (handles) at a time
/// (on Linux before 5.8 a fourth for a moment, to read the mount from /proc) and waits out
/// descriptor exhaustion (EMFILE, ENFILE) for a while; directories of the tree without write or
/// search permission are opened up first. On Windows every entry is opened relative to its
/// directory's handle and checked and deleted through its own handle. A tree that is already
/// gone is no error. The error is the first one that could not be overcome.
std::optional<SystemError> remove_tree(const std::string& path) noexcept;

}  // namespace platform
