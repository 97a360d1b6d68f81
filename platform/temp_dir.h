#pragma once

#include <string>
#include <variant>

#include "platform/system_error.h"

namespace platform {

/// The system's temporary directory: TMPDIR when set and not empty, else the platform default.
std::string system_temp_dir();

/// Owns a fresh, empty, uniquely named directory in the system's temporary directory.
/// Releasing it removes the directory with everything in it; removal errors are ignored.
class TempDir {
 public:
  /// Creates the directory, named ".tmp" and six random letters and digits.
  static std::variant<TempDir, SystemError> create();

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  /// Absolute path in native form; empty once moved from.
  const std::string& path() const { return path_; }

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  void remove() noexcept;

  std::string path_;
};

/// Removes a directory tree without following symbolic links; errors are ignored.
void remove_tree(const std::string& path) noexcept;

}  // namespace platform
