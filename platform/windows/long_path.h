#pragma once

#include <string>
#include <string_view>

namespace platform::windows {

/// The UTF-16 form of a path for the wide file calls: separators made backslashes and, for an
/// absolute drive or UNC path, the "\\?\" prefix that lifts the MAX_PATH limit.
std::wstring long_path(std::string_view path);

}  // namespace platform::windows
