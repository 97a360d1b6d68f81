// One of two sources that define a case of the same name, which stops the run.

#include "runner/runner.h"

RUNNER_TEST(defined_twice) {}

RUNNER_TEST(only_here) {}

int main(int argc, char** argv) { runner::runner_main(runner::registered_cases(), argc, argv); }
