#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/system_error.h"

namespace platform {

/// The system's temporary directory: TMPDIR when set and not empty, else the platform default.
std::string system_temp_dir();

/// Owns a fresh, empty, uniquely named directory in the system's temporary directory.
/// Releasing it removes the directory with everything in it; removal errors are ignored there,
/// so an owner that must know calls remove() itself. A live directory is known to the registry
/// of live_resources.h, which removes it when the process ends early.
class TempDir {
 public:
  /// Creates the directory, named ".tmp" and six random letters and digits. Refused with
  /// ECANCELED once cleanup_live_resources has run.
  static std::variant<TempDir, SystemError> create();
  /// The same, in the directory `parent` instead of the system's temporary directory.
  static std::variant<TempDir, SystemError> create_in(const std::string& parent);

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  /// Absolute path in native form; empty once moved from.
  const std::string& path() const { return path_; }

  /// Removes the directory with everything in it now (see remove_tree); the object is empty
  /// afterwards, whatever the result.
  std::optional<SystemError> remove() noexcept;

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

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
