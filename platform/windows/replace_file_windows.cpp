#include <windows.h>

#include <utility>

#include "platform/replacement_file.h"
#include "platform/windows/handle.h"
#include "platform/windows/handle_io.h"
#include "platform/windows/last_error.h"
#include "platform/windows/long_path.h"

namespace platform {
namespace {

using windows::Handle;

using windows::last_error;

}  // namespace

SystemError replacement_is_a_directory_error() { return SystemError{ERROR_DIRECTORY}; }
SystemError replacement_cancelled_error() { return SystemError{ERROR_CANCELLED}; }
SystemError replacement_no_memory_error() { return SystemError{ERROR_NOT_ENOUGH_MEMORY}; }

// Shared for deletion, so that a clean-up can delete it while it is being written.
std::optional<SystemError> ReplacementFile::create(std::string path, bool& name_taken) {
  close();
  path_ = std::move(path);
  Handle file(::CreateFileW(windows::long_path(path_).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    name_taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return SystemError{static_cast<int>(error)};
  }
  handle_ = reinterpret_cast<std::intptr_t>(file.release());
  return std::nullopt;
}

std::optional<SystemError> ReplacementFile::write(std::string_view piece) {
  if (!windows::write_all(reinterpret_cast<HANDLE>(handle_), piece)) return last_error();
  return std::nullopt;
}

std::optional<SystemError> ReplacementFile::finish(const std::string&) {
  if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(handle_))) return last_error();
  return std::nullopt;
}

// Closed before the move: the move opens the temporary itself. A link at `target` is
// replaced, not followed; write-through returns only once the move is on disk.
std::optional<SystemError> ReplacementFile::close_and_move(const std::string& target) {
  if (!Handle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1))).close()) return last_error();
  if (!::MoveFileExW(windows::long_path(path_).c_str(), windows::long_path(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return last_error();
  return std::nullopt;
}

void ReplacementFile::close() noexcept { Handle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1))).reset(); }

void ReplacementFile::remove() const { ::DeleteFileW(windows::long_path(path_).c_str()); }

// MOVEFILE_WRITE_THROUGH has made the move durable already.
std::optional<SystemError> sync_replaced_directory(const std::string&) { return std::nullopt; }

}  // namespace platform
