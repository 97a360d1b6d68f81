/*
 * Splits text with std::getline: empty text gives no lines, and "a\n\nb" gives three.
 */
#include "tests/support/lines.h"

#include <sstream>

namespace test_support {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace test_support
