#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/replacement_file.h"
#include "platform/windows/handle.h"
#include "platform/windows/handle_io.h"
#include "platform/windows/last_error.h"
#include "platform/windows/long_path.h"
#include "platform/windows/open_relative.h"
#include "platform/windows/wide_text.h"
#include "platform/replacement_name.h"

namespace platform {
namespace {

using windows::Handle;

using windows::last_error;

// The last component of a path, as the calls relative to a folder take it.
std::wstring entry_name(const std::string& path) { return windows::to_wide(std::string_view(path).substr(file_name_start(path))); }

}  // namespace

SystemError replacement_is_a_directory_error() { return SystemError{ERROR_DIRECTORY}; }
SystemError replacement_cancelled_error() { return SystemError{ERROR_CANCELLED}; }
SystemError replacement_no_memory_error() { return SystemError{ERROR_NOT_ENOUGH_MEMORY}; }

// Shared for deletion, so that a clean-up can delete it while it is being written.
std::optional<SystemError> ReplacementFile::create(std::string path, bool& name_taken) {
  close();
  path_ = std::move(path);
  if (directory_ != -1) {
    DWORD error = 0;
    Handle file = windows::open_relative(reinterpret_cast<HANDLE>(directory_), entry_name(path_),
                                         GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, FILE_CREATE,
                                         FILE_NON_DIRECTORY_FILE, error);
    if (!file) {
      name_taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
      return SystemError{static_cast<int>(error)};
    }
    handle_ = reinterpret_cast<std::intptr_t>(file.release());
    return std::nullopt;
  }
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
  if (directory_ != -1) {
    // Renamed through its own handle, to a name relative to the folder's handle (the layout of
    // FILE_RENAME_INFO is the native FILE_RENAME_INFORMATION's): no path is
    // resolved, so no junction swapped in on the way can redirect it.
    Handle file(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
    const std::wstring name = entry_name(target);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = reinterpret_cast<HANDLE>(directory_);
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), rename->FileName);
    // The native call: kernel32's (under Wine) would read the name as a path of the current folder.
    IO_STATUS_BLOCK io{};
    if (const NTSTATUS status = ::NtSetInformationFile(file.get(), &io, rename, static_cast<ULONG>(buffer.size()),
                                                       FileRenameInformation);
        !NT_SUCCESS(status))
      return SystemError{static_cast<int>(::RtlNtStatusToDosError(status))};
    if (!file.close()) return last_error();
    return std::nullopt;
  }
  if (!Handle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1))).close()) return last_error();
  if (!::MoveFileExW(windows::long_path(path_).c_str(), windows::long_path(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return last_error();
  return std::nullopt;
}

void ReplacementFile::close() noexcept { Handle(reinterpret_cast<HANDLE>(std::exchange(handle_, -1))).reset(); }

void ReplacementFile::remove() const {
  if (directory_ == -1) {
    ::DeleteFileW(windows::long_path(path_).c_str());
    return;
  }
  DWORD error = 0;
  Handle file = windows::open_relative(reinterpret_cast<HANDLE>(directory_), entry_name(path_), DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                       FILE_NON_DIRECTORY_FILE, error);
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (file) ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

// MOVEFILE_WRITE_THROUGH has made the move durable already.
std::optional<SystemError> ReplacementFile::sync_directory(const std::string&) const { return std::nullopt; }

}  // namespace platform
