/*
 * Lists the files below a directory as relative paths with forward slashes, and deletes single
 * files. The recursion keeps `dir` fixed and lengthens `prefix`, which serves both as part of the
 * search pattern and as the start of each result.
 */
#include <windows.h>

#include "platform/directory_listing.h"
#include "platform/windows/long_path.h"
#include "platform/windows/wide_text.h"
#include "platform/files.h"

namespace platform {
namespace {

void list_into(const std::string& dir, const std::string& prefix, std::vector<std::string>& out) {
  WIN32_FIND_DATAW found;
  // prefix is empty or ends with a separator.
  const std::string pattern = dir + "\\" + prefix + "*";
  HANDLE search = ::FindFirstFileW(windows::long_path(pattern).c_str(), &found);
  // A directory that cannot be searched adds nothing and reports no error, so a missing one gives
  // an empty list.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring wide_name = found.cFileName;
    if (wide_name == L"." || wide_name == L"..") continue;
    const std::string name = windows::to_utf8_lossy(wide_name);
    // A reparse point (a link or junction) is listed as itself, never entered.
    const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                           (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    // With prefix "a\" and name "b", the recursion continues with "a\b\". Directories themselves
    // are not listed, so empty ones leave no trace.
    if (directory)
      list_into(dir, prefix + name + "\\", out);
    else
      out.push_back(prefix + name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

}  // namespace

std::vector<std::string> list_files_below(const std::string& dir) {
  std::vector<std::string> files;
  // Trailing separators are dropped because the search pattern adds its own.
  std::string root = dir;
  while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.pop_back();
  list_into(root, "", files);
  for (std::string& file : files)
    for (char& c : file)
      if (c == '\\') c = '/';
  return files;
}

std::optional<SystemError> remove_file(const std::string& path) {
  if (!::DeleteFileW(windows::long_path(path).c_str())) return SystemError{static_cast<int>(::GetLastError())};
  return std::nullopt;
}

}  // namespace platform
