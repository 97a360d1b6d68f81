#pragma once

// Opening an entry relative to a folder's handle (NtCreateFile with the folder as root, the
// openat of Windows), the entry itself and never what a reparse point there leads to.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/windows/handle.h"

namespace platform::windows {

/// Opens the entry `name` (one component) of the folder `dir` with `access` and `share`;
/// `disposition` is NtCreateFile's (FILE_OPEN, FILE_CREATE, FILE_OPEN_IF) and `options` are
/// added to FILE_OPEN_REPARSE_POINT and FILE_SYNCHRONOUS_IO_NONALERT. `error` gets 0 or the
/// Win32 error.
Handle open_relative(HANDLE dir, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                     ULONG options, DWORD& error);

/// Whether `entry`, opened as the entry `name` of `dir`, is that entry itself and no reparse
/// point: Wine opens what a Unix symbolic link points to even with FILE_OPEN_REPARSE_POINT, so
/// there the entry's path must also be the folder's followed by `name`.
bool is_plain_entry(HANDLE dir, HANDLE entry, std::wstring_view name);

}  // namespace platform::windows
