#include "platform/windows/directory_handles.h"

#include <string_view>

// Declared in the driver kit's ntifs.h, which does not build beside windows.h; ntdll has it on
// every Windows and under Wine.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc_routine,
                                               PVOID apc_context, PIO_STATUS_BLOCK io_status, PVOID information,
                                               ULONG length, FILE_INFORMATION_CLASS information_class,
                                               BOOLEAN return_single_entry, PUNICODE_STRING file_name,
                                               BOOLEAN restart_scan);

namespace platform::windows {
namespace {

constexpr NTSTATUS status_no_more_files = static_cast<NTSTATUS>(0x80000006L);
constexpr NTSTATUS status_no_such_file = static_cast<NTSTATUS>(0xC000000FL);

}  // namespace

bool is_plain_directory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

DWORD error_of(NTSTATUS status) { return ::RtlNtStatusToDosError(status); }

// The entries of `dir` from its start, or with `only` just the entry of that name (none when
// there is none). Returns 0 or the error.
DWORD list_directory(HANDLE dir, const std::wstring* only, std::vector<Entry>& entries) {
  entries.clear();
  std::vector<LONGLONG> buffer(8192);  // 64 KiB, aligned as the records need
  UNICODE_STRING mask{};
  if (only != nullptr) {
    mask.Buffer = const_cast<wchar_t*>(only->c_str());
    mask.Length = mask.MaximumLength = static_cast<USHORT>(only->size() * sizeof(wchar_t));
  }
  for (bool first = true;; first = false) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtQueryDirectoryFile(
        dir, nullptr, nullptr, nullptr, &io, buffer.data(), static_cast<ULONG>(buffer.size() * sizeof(LONGLONG)),
        FileIdBothDirectoryInformation, FALSE, only != nullptr ? &mask : nullptr, first ? TRUE : FALSE);
    if (status == status_no_more_files || (status == status_no_such_file && first)) return 0;
    if (!NT_SUCCESS(status)) return error_of(status);
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    for (std::size_t offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
      const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..")
        entries.push_back(Entry{std::wstring(name), info->FileAttributes, info->FileId.QuadPart});
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
    if (only != nullptr) return 0;
  }
}

// Opens with NtCreateFile: `name` relative to `root`, or with `by_id` the file whose id is in
// `name` on the volume of `root`. The entry itself is opened, a reparse point included, and
// without delete sharing.
Handle open_file(HANDLE root, const void* name, USHORT name_bytes, ACCESS_MASK access, bool by_id, DWORD& error) {
  UNICODE_STRING unicode{name_bytes, name_bytes, static_cast<PWSTR>(const_cast<void*>(name))};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &unicode, 0, root, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT |
                        (by_id ? FILE_OPEN_BY_FILE_ID : 0);
  const NTSTATUS status = ::NtCreateFile(&handle, access, &attributes, &io, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         FILE_OPEN, options, nullptr, 0);
  error = NT_SUCCESS(status) ? 0 : error_of(status);
  return NT_SUCCESS(status) ? Handle(handle) : Handle();
}

Handle open_entry(HANDLE dir, const std::wstring& name, ACCESS_MASK access, DWORD& error) {
  return open_file(dir, name.c_str(), static_cast<USHORT>(name.size() * sizeof(wchar_t)), access, false, error);
}

// Attributes and file id only: the volume's serial number costs a thousand times more under
// Wine, and an entry opened relative to a directory, not following a reparse point, lies on
// that directory's volume anyway.
DWORD inspect(HANDLE handle, Seen& seen) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return ::GetLastError();
  LARGE_INTEGER index{};
  IO_STATUS_BLOCK io{};
  if (const NTSTATUS status = ::NtQueryInformationFile(handle, &io, &index, sizeof index, FileInternalInformation);
      !NT_SUCCESS(status))
    return error_of(status);
  seen = Seen{tag.FileAttributes, index.QuadPart};
  return 0;
}

// Wine (told by its own export in ntdll) opens what a Unix symbolic link points to even with
// FILE_OPEN_REPARSE_POINT, and lists a link to a file as a plain file with the target's id, so
// there only the path of what a handle holds tells a link from its entry.
bool under_wine() {
  static const bool wine = [] {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// The path of what `handle` holds, from the root of its volume; empty when it cannot be read.
std::wstring path_of(HANDLE handle) {
  std::vector<LONGLONG> buffer(8200);  // a FILE_NAME_INFO as long as the longest path
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(),
                                      static_cast<DWORD>(buffer.size() * sizeof(LONGLONG))))
    return {};
  const auto* info = reinterpret_cast<const FILE_NAME_INFO*>(buffer.data());
  return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

}  // namespace platform::windows
