#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace runner::cases {

/// Whether a relative path (`/` between its parts) matches a glob: `*` stands for any text
/// within one part, `**` for any text across parts (`**/` for any leading folders, none
/// included), `?` for one character but `/`; every other character for itself.
bool glob_matches(std::string_view glob, std::string_view path);

/// Whether the path matches any of the globs.
bool matches_any_glob(const std::vector<std::string>& globs, std::string_view path);

}  // namespace runner::cases
