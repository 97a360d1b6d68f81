#include <gtest/gtest.h>

#include "tests/e2e/program_run.h"

namespace {

TEST(RunnerEndToEnd, Placeholder) { SUCCEED(); }

}  // namespace
