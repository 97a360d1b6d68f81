// Exception checks and matchers.

#include <stdexcept>
#include <string>

#include "runner/runner.h"

// std::runtime_error does not derive from std::logic_error, so the thrown type is the wrong one.
RUNNER_TEST(throws_another_type) { RUNNER_ASSERT_THROWS(throw std::runtime_error("boom"), std::logic_error); }

RUNNER_TEST(throws_with_its_text) {
  // The expected text is only a part of the thrown message.
  RUNNER_ASSERT_THROWS_WITH(throw std::runtime_error("a boom here"), std::runtime_error, "boom");
  // std::out_of_range derives from std::logic_error, so a subclass is thrown here.
  RUNNER_EXPECT_THROWS(throw std::out_of_range("index"), std::logic_error);
}

RUNNER_TEST(throws_when_it_must_not) { RUNNER_ASSERT_NO_THROW(throw std::runtime_error("boom")); }

RUNNER_TEST(holds_no_such_text) { RUNNER_ASSERT_THAT(std::string("SENT:x"), runner::contains("NO_PERCH")); }

RUNNER_TEST(matchers_hold) {
  RUNNER_ASSERT_THAT(std::string("SENT:42"), runner::matches_regex("SENT:[0-9]+"));
  RUNNER_ASSERT_THAT(0.1 + 0.2, runner::near(0.3, 1e-9));
  RUNNER_ASSERT_THAT(std::string("SENT:x"), runner::all_of(runner::starts_with("SENT:"), runner::not_(runner::ends_with("y"))));
}

RUNNER_TEST(regex_does_not_match_whole) {
  // The pattern covers "SENT:42" but leaves the final "!" over.
  RUNNER_EXPECT_THAT(std::string("SENT:42!"), runner::matches_regex("SENT:[0-9]+"));
}

// In doubles the sum is off by about 5.6e-17, more than this tolerance but far less than 1e-9.
RUNNER_TEST(not_near_enough) { RUNNER_ASSERT_THAT(0.1 + 0.2, runner::near(0.3, 1e-17)); }
