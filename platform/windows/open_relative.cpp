/*
 * Opens an entry against a folder handle instead of a full path, and separately checks what was
 * opened. The check queries the open handles, so it judges the object held, not whatever the name
 * leads to by then.
 */
#include "platform/windows/open_relative.h"

#include <winternl.h>

#include <string>

#include "platform/windows/directory_handles.h"

namespace platform::windows {

Handle open_relative(HANDLE dir, std::wstring_view name, ACCESS_MASK access, ULONG share, ULONG disposition,
                     ULONG options, DWORD& error) {
  // UNICODE_STRING lengths count bytes and need no terminator, so a view will do: "ids" gives 6.
  const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  UNICODE_STRING unicode{bytes, bytes, const_cast<PWSTR>(name.data())};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, dir, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  // FILE_SYNCHRONOUS_IO_NONALERT requires SYNCHRONIZE access, so it is added whatever the caller
  // asks for.
  const NTSTATUS status =
      ::NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                     disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  error = NT_SUCCESS(status) ? 0 : ::RtlNtStatusToDosError(status);
  return NT_SUCCESS(status) ? Handle(handle) : Handle();
}

bool is_plain_entry(HANDLE dir, HANDLE entry, std::wstring_view name) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  if (!under_wine()) return true;
  std::wstring expected = path_of(dir);
  if (expected.empty()) return false;
  if (expected.back() != L'\\') expected += L'\\';
  expected += name;
  // Case is ignored, as in the open; an empty entry path never matches.
  return ::CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()), path_of(entry).c_str(), -1,
                                TRUE) == CSTR_EQUAL;
}

}  // namespace platform::windows
