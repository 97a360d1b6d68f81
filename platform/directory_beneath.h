#pragma once

// A folder reached from a trusted one without following any link on the way, and the files in
// it opened, replaced and deleted relative to it: each component is opened relative to the one
// before (openat with O_NOFOLLOW and O_DIRECTORY on POSIX; NtCreateFile with the folder's handle
// as root and FILE_OPEN_REPARSE_POINT on Windows), so that a link or junction swapped in
// anywhere below the trusted folder, before or while it is used, can redirect nothing.
//
// A link where a folder or file is wanted is refused with the platform's FilesystemLoop error
// (ELOOP, ERROR_CANT_RESOLVE_FILENAME); anything else that is not a folder with NotADirectory;
// a file that is not a regular one (a folder, a FIFO, a device) as read_regular_file refuses it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/files.h"
#include "platform/system_error.h"

namespace platform {

class DirectoryBeneath {
 public:
  DirectoryBeneath(DirectoryBeneath&& other) noexcept;
  DirectoryBeneath& operator=(DirectoryBeneath&& other) noexcept;
  DirectoryBeneath(const DirectoryBeneath&) = delete;
  DirectoryBeneath& operator=(const DirectoryBeneath&) = delete;
  ~DirectoryBeneath();

  /// Opens `root` (trusted: links in it are followed) and then each `/`-separated component of
  /// `relative` (empty for the root itself) below the one before, none a link; with `create` a
  /// missing one is made. On an error `reached` holds the components up to the one at fault.
  static std::variant<DirectoryBeneath, SystemError> open(const std::string& root, std::string_view relative,
                                                          bool create, std::string& reached);

  /// Opens the folder of the `/`-separated `relative_file` as open() does, and names the file's
  /// last component in `name`.
  static std::variant<DirectoryBeneath, SystemError> open_parent(const std::string& root,
                                                                 std::string_view relative_file, bool create,
                                                                 std::string& reached, std::string& name);

  /// The folder's path as it was opened (for messages and the registry of temporaries).
  const std::string& path() const { return path_; }

  /// Opens the entry `name` of the folder for reading: a regular file, not a link (NotFound when
  /// there is nothing).
  std::variant<FileReader, SystemError> open_file(std::string_view name) const;

  /// Reads the whole of the regular file `name` (not a link) into `out` when it holds at most
  /// `limit` bytes: true; a larger one is not read: false, with `out` empty.
  std::variant<bool, SystemError> read_file_within(std::string_view name, std::string& out, std::size_t limit) const;

  /// Makes the entry `name` of the folder hold the content, as replace_whole_file does, with the
  /// temporary created and renamed over `name` relative to the folder's handle. Whatever is at
  /// `name` is replaced, never followed.
  std::optional<SystemError> replace_file(
      std::string_view name, const std::function<std::optional<SystemError>(const WritePiece&)>& content) const;

  /// Deletes the entry `name`, a link itself and never its target; a folder is refused. NotFound
  /// when there is nothing.
  std::optional<SystemError> remove_file(std::string_view name) const;

 private:
  DirectoryBeneath(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void close() noexcept;

  std::intptr_t handle_ = -1;  ///< the descriptor (POSIX) or handle (Windows); -1 when closed
  std::string path_;
};

}  // namespace platform
