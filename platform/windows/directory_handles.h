#pragma once

// Directories walked by handle, for the Windows implementations only: every entry is opened by
// its one name relative to its directory's handle (NtCreateFile with the directory as root,
// the openat of Windows), itself and never what it points to (FILE_OPEN_REPARSE_POINT), so no
// path is resolved that a junction swapped in could redirect.

#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

#include "platform/windows/handle.h"

namespace platform::windows {

/// Whether the attributes are those of a directory that is not a reparse point (a junction, a
/// symbolic link, a mount point).
bool is_plain_directory(DWORD attributes);

/// The Windows error of a native status.
DWORD error_of(NTSTATUS status);

/// An entry as a directory listing shows it.
struct Entry {
  std::wstring name;
  DWORD attributes = 0;
  LONGLONG id = 0;  ///< the file id; 0 where the file system has none
};

/// The entries of `dir` from its start, or with `only` just the entry of that name (none when
/// there is none). Returns 0 or the error.
DWORD list_directory(HANDLE dir, const std::wstring* only, std::vector<Entry>& entries);

/// Opens with NtCreateFile: `name` relative to `root`, or with `by_id` the file whose id is in
/// `name` on the volume of `root`. The entry itself is opened, a reparse point included, and
/// without delete sharing.
Handle open_file(HANDLE root, const void* name, USHORT name_bytes, ACCESS_MASK access, bool by_id, DWORD& error);

/// The entry `name` of `dir`, opened as open_file does.
Handle open_entry(HANDLE dir, const std::wstring& name, ACCESS_MASK access, DWORD& error);

/// What a handle says about the file it holds.
struct Seen {
  DWORD attributes = 0;
  LONGLONG id = 0;
};

/// Attributes and file id of what `handle` holds. Returns 0 or the error.
DWORD inspect(HANDLE handle, Seen& seen);

/// Whether this is Wine, which opens what a Unix symbolic link points to even with
/// FILE_OPEN_REPARSE_POINT and lists a link to a file as a plain file with the target's id.
bool under_wine();

/// The path of what `handle` holds, from the root of its volume; empty when it cannot be read.
std::wstring path_of(HANDLE handle);

}  // namespace platform::windows
