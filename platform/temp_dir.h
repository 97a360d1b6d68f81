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

}  // namespace platform
