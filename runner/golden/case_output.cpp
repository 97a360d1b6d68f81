#include "runner/golden/case_output.h"

#include <iostream>

namespace runner::golden {

void write_to_case_output(std::string_view text) {
  // One write, so that cases printing at the same time without capture do not interleave.
  std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cerr.flush();
}

}  // namespace runner::golden
