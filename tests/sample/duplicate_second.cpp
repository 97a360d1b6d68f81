// The second source that defines `defined_twice`.

#include "runner/runner.h"

RUNNER_TEST(defined_twice) {}
