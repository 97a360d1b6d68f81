/*
 * Converts between UTF-8 and UTF-16 in two passes, one to learn the size and one to fill a string
 * of exactly that size.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace platform::windows {
namespace {

std::string convert(std::wstring_view wide, DWORD flags, bool& ok) {
  ok = true;
  // The system call rejects a length of zero, so empty text returns here, with `ok` still true.
  if (wide.empty()) return {};
  const int length = static_cast<int>(wide.size());
  // The length is passed explicitly, so the size includes no terminator and the text needs none.
  const int size = ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    ok = false;
    return {};
  }
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, wide.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), size);
  return out;
}

std::optional<std::string> to_utf8(std::wstring_view wide) {
  bool ok = false;
  // This flag makes the call fail on an unpaired surrogate, which arrives here as `ok` being
  // false.
  std::string text = convert(wide, WC_ERR_INVALID_CHARS, ok);
  if (!ok) return std::nullopt;
  return text;
}

std::string to_utf8_lossy(std::wstring_view wide) {
  bool ok = false;
  return convert(wide, 0, ok);
}

}  // namespace platform::windows
