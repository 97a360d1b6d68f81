#pragma once

// Everything a suite source needs: the registration marks (RUNNER_TEST, RUNNER_TEST_RESULT,
// RUNNER_BENCH, RUNNER_TEST_F, RUNNER_TEST_P, RUNNER_TEST_T and their attributes) and
// runner::register_cases for cases made at run time, the
// checks (RUNNER_ASSERT, RUNNER_ASSERT_EQ, ..., RUNNER_ASSERT_THROWS, RUNNER_ASSERT_THAT with the
// matchers, RUNNER_ASSERT_GOLDEN with runner::golden_placeholder and runner::golden_pattern, and
// the RUNNER_EXPECT_* form of each, which lets the case go on), runner::fail,
// runner::record_failure, RUNNER_CONTEXT, runner::skip,
// runner::spawn_thread, runner::registered_cases, runner::runner_main with its hooks
// (RunnerTuning) and runner::write_after_report for a suite's closing lines.
//
//   #include "runner/runner.h"
//
//   RUNNER_TEST(adds) { RUNNER_ASSERT_EQ(2 + 2, 4); }
//
//   int main(int argc, char** argv) {
//     runner::runner_main(runner::registered_cases(), argc, argv);
//   }

#include "runner/bench/harness.h"
#include "runner/check/assertions.h"
#include "runner/check/exception_checks.h"
#include "runner/check/matchers.h"
#include "runner/golden/golden_assert.h"
#include "runner/run/capture.h"
#include "runner/run/case_families.h"
#include "runner/run/context.h"
#include "runner/run/failure.h"
#include "runner/run/after_report.h"
#include "runner/run/register.h"
#include "runner/run/runner_main.h"
#include "runner/run/skip.h"
