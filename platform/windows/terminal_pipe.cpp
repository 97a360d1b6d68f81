/*
 * Recognises the pseudo-terminals of MSYS and Cygwin, which native programs see as named pipes, by
 * the name of the pipe. is_terminal_pipe() reads the name from a handle and leaves the decision to
 * is_terminal_pipe_name(), which works on text alone.
 */
#include "platform/windows/terminal_pipe.h"

#include <cstddef>
#include <vector>

namespace platform::windows {

bool is_terminal_pipe_name(std::wstring_view name) {
  const std::size_t slash = name.rfind(L'\\');
  const std::wstring_view last = slash == std::wstring_view::npos ? name : name.substr(slash + 1);
  const bool emulator = last.rfind(L"msys-", 0) == 0 || last.rfind(L"cygwin-", 0) == 0;
  return emulator && last.find(L"-pty") != std::wstring_view::npos;
}

bool is_terminal_pipe(HANDLE handle) {
  if (::GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // FILE_NAME_INFO: a length in bytes, then the name without a terminator.
  constexpr std::size_t max_name = 1024;
  std::vector<std::byte> storage(sizeof(FILE_NAME_INFO) + max_name * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(storage.data());
  // A name too long for the storage makes the call fail, and the handle then counts as no
  // terminal.
  if (!::GetFileInformationByHandleEx(handle, FileNameInfo, info, static_cast<DWORD>(storage.size())))
    return false;
  return is_terminal_pipe_name(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)));
}

}  // namespace platform::windows
