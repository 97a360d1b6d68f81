#include <windows.h>

#include "platform/files.h"
#include "platform/live_resources_platform.h"
#include "platform/replacement_name.h"
#include "platform/windows/handle.h"
#include "platform/windows/handle_io.h"
#include "platform/windows/long_path.h"

namespace platform {
namespace {

using windows::Handle;

// Enough attempts to get past any number of leftovers of the same name; each name is random.
constexpr int name_attempts = 100;

SystemError last_error() { return SystemError{static_cast<int>(::GetLastError())}; }

// Creates the temporary beside `path` and enters it into the live registry, under the guard
// that keeps a clean-up from running between the two. Shared for deletion, so that a clean-up
// can delete it while it is being written.
std::optional<SystemError> create_temporary(const std::string& dir_prefix, std::string_view name,
                                            std::string& temporary, Handle& file) {
  const live::StartGuard guard;
  if (!guard.allowed()) return SystemError{ERROR_CANCELLED};
  for (int attempt = 0;; ++attempt) {
    temporary = dir_prefix + replacement_temporary_name(name);
    file = Handle(::CreateFileW(windows::long_path(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) break;
    const DWORD error = ::GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == name_attempts)
      return SystemError{static_cast<int>(error)};
  }
  if (!live::add_temporary_file(temporary)) {
    file.reset();
    ::DeleteFileW(windows::long_path(temporary).c_str());
    return SystemError{ERROR_NOT_ENOUGH_MEMORY};
  }
  return std::nullopt;
}

std::optional<SystemError> write_all_to(HANDLE file, std::string_view bytes) {
  if (!windows::write_all(file, bytes)) return last_error();
  return std::nullopt;
}

std::optional<SystemError> write_and_flush(
    HANDLE file, const std::function<std::optional<SystemError>(const WritePiece&)>& content) {
  if (auto error = content([file](std::string_view piece) { return write_all_to(file, piece); }))
    return error;
  if (!::FlushFileBuffers(file)) return last_error();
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
  if (name.empty()) return SystemError{ERROR_DIRECTORY};

  std::string temporary;
  Handle file;
  if (auto error = create_temporary(dir_prefix, name, temporary, file)) return error;
  const std::wstring wide_temporary = windows::long_path(temporary);
  std::optional<SystemError> error;
  try {
    error = write_and_flush(file.get(), content);
  } catch (...) {
    file.reset();
    ::DeleteFileW(wide_temporary.c_str());
    live::remove_temporary_file(temporary);
    throw;
  }
  // Closed before the move: the move opens the temporary itself. A link at `path` is replaced,
  // not followed; write-through returns only once the move is on disk.
  if (!file.close() && !error) error = last_error();
  if (!error && !::MoveFileExW(wide_temporary.c_str(), windows::long_path(path).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    error = last_error();
  if (error) ::DeleteFileW(wide_temporary.c_str());
  live::remove_temporary_file(temporary);
  return error;
}

}  // namespace platform
