#include "platform/windows/long_path.h"

#include <algorithm>

#include "platform/windows/wide_text.h"

namespace platform::windows {

std::wstring long_path(std::string_view path) {
  std::wstring wide = to_wide(path);
  if (wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  // The prefix turns off the system's own clean-up of "." and ".." components, so only
  // paths free of them get it.
  if (wide.find(L"\\.\\") != std::wstring::npos || wide.find(L"\\..") != std::wstring::npos) return wide;
  const bool drive_absolute = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
  if (drive_absolute) return L"\\\\?\\" + wide;
  if (wide.rfind(L"\\\\", 0) == 0 && wide.rfind(L"\\\\.\\", 0) != 0) return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

}  // namespace platform::windows
