// The project directory of one suite executable. GOLDEN_PROJECT_DIR_HEADER names a generated
// header that defines it as a raw string, so any directory name survives the build unchanged.
#include "tests/golden_zix/zix_suite.h"

#include GOLDEN_PROJECT_DIR_HEADER

namespace golden {

std::string_view project_dir() { return golden_project_dir_text; }

}  // namespace golden
