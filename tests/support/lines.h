#pragma once

// Text split into lines, for tests that look at outputs line by line.

#include <string>
#include <vector>

namespace test_support {

/// The lines of `text` without their line feeds; a last line without one counts too.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace test_support
