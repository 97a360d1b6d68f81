#pragma once

#include <string>
#include <vector>

namespace platform::windows {

/// The command line that CommandLineToArgvW and the C runtime split back into exactly
/// `program` followed by `args`. The program is always quoted (it cannot hold a quote on
/// Windows); an argument is quoted when it is empty or holds a blank or a quote, and
/// backslashes are doubled only where they precede a quote.
std::wstring build_command_line(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace platform::windows
