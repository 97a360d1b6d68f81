#include "platform/windows/command_line.h"

namespace platform::windows {
namespace {

void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote escape each other, and one more escapes the quote.
    if (c == L'"') line.append(backslashes + 1, L'\\');
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Before the closing quote, every backslash is doubled so that the quote stays a quote.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

std::wstring build_command_line(const std::wstring& program, const std::vector<std::wstring>& args) {
  std::wstring line = L"\"" + program + L"\"";
  for (const std::wstring& arg : args) {
    line += L' ';
    append_argument(line, arg);
  }
  return line;
}

}  // namespace platform::windows
