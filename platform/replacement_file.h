#pragma once

// The system calls behind replace_whole_file, one implementation per platform; the steps and
// their order are common (replace_file.cpp).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/system_error.h"

namespace platform {

/// The platform's errors that replace_whole_file reports on its own account: a path without a
/// file name, a start refused after clean-up, and a full live registry.
SystemError replacement_is_a_directory_error();
SystemError replacement_cancelled_error();
SystemError replacement_no_memory_error();

/// The temporary file that is written beside a file and then put in its place. Closed, not
/// removed, when destroyed: removing it is the caller's decision. Made with a folder's open
/// descriptor (handle), it is created, moved and removed relative to that folder, by the last
/// component of the paths it is given, and nothing is resolved by path.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  explicit ReplacementFile(std::intptr_t directory) : directory_(directory) {}
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { close(); }

  /// Creates `path` exclusively and opens it for writing; `name_taken` tells a failure because
  /// something has that name already.
  std::optional<SystemError> create(std::string path, bool& name_taken);
  /// The path it was created as.
  const std::string& path() const { return path_; }
  std::optional<SystemError> write(std::string_view piece);
  /// Makes the written content durable; on POSIX with the permissions of a regular file at
  /// `target` first.
  std::optional<SystemError> finish(const std::string& target);
  /// Puts the file in place of `target`, closing it before (Windows) or after (POSIX); it is
  /// closed in any case.
  std::optional<SystemError> close_and_move(const std::string& target);
  /// Closes without reporting a failure: only for giving the file up.
  void close() noexcept;
  /// Deletes the file by its path, ignoring a failure.
  void remove() const;
  /// Makes the move durable in the folder `dir_prefix` (the path up to the file name, perhaps
  /// empty; the folder's descriptor when there is one) where the move itself does not (POSIX).
  std::optional<SystemError> sync_directory(const std::string& dir_prefix) const;

 private:
  std::string path_;
  std::intptr_t handle_ = -1;     ///< the descriptor (POSIX) or handle (Windows); -1 when closed
  std::intptr_t directory_ = -1;  ///< the folder it lies in, not owned; -1: by path
};

/// The steps of replace_whole_file with `file` (by path or in a folder): the temporary named for
/// `path` created beside it, written, made durable and moved over `path`, or removed on any
/// error; then the move made durable.
std::optional<SystemError> replace_with(ReplacementFile& file, const std::string& path,
                                        const std::function<std::optional<SystemError>(const WritePiece&)>& content);

}  // namespace platform
