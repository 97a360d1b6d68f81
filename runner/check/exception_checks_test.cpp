/*
 * Pins down when the exception-checking macros pass and what they say when they fail. A check runs
 * inside a lambda handed to message_raised_by, whose result is false when the check let the lambda
 * finish and otherwise holds the failure text. That text is compared whole, so a change of
 * wording, spacing or line order breaks these tests. Failures of nested checks, and skips, must
 * come out of the macros unchanged.
 */
#include "runner/check/exception_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "runner/run/skip.h"

#include "runner/check/raised_by.h"

namespace runner {
namespace {

using testing::message_raised_by;

// Has no base class, so a handler for std::exception cannot catch it and there is no what() to
// print.
struct NotAnException {};

void throws_runtime(const char* what) { throw std::runtime_error(what); }
void throws_nothing() {}

TEST(RunnerAssertThrows, PassesOnTheTypeOrADerivedOne) {
  EXPECT_FALSE(message_raised_by([] { RUNNER_ASSERT_THROWS(throws_runtime("boom"), std::runtime_error); }));
  EXPECT_FALSE(message_raised_by([] { RUNNER_ASSERT_THROWS(throws_runtime("boom"), std::exception); }));
  // A thrown type need not derive from std::exception when the check names it exactly.
  EXPECT_FALSE(message_raised_by([] { RUNNER_ASSERT_THROWS(throw NotAnException{}, NotAnException); }));
  // The wanted text sits in the middle of what(), so containment is enough and equality is not
  // required.
  EXPECT_FALSE(message_raised_by([] { RUNNER_ASSERT_THROWS_WITH(throws_runtime("a boom here"), std::runtime_error, "boom"); }));
  EXPECT_FALSE(message_raised_by([] { RUNNER_ASSERT_NO_THROW(throws_nothing()); }));
}

TEST(RunnerAssertThrows, NamesTheExpectedTypeAndWhatWasThrownInstead) {
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THROWS(throw std::runtime_error("boom"), std::logic_error); }),
            "assertion `throws std::logic_error` failed: throw std::runtime_error(\"boom\")\n"
            "  thrown: std::runtime_error: \"boom\"");
  // The optional message goes after the statement's text and before the line that tells what was
  // thrown.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THROWS(throws_nothing(), std::logic_error, "must reject"); }),
            "assertion `throws std::logic_error` failed: throws_nothing(): must reject\n  thrown: nothing");
  // An int has no what(), so the line ends after the type name.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THROWS(throw 42, std::logic_error); }),
            "assertion `throws std::logic_error` failed: throw 42\n  thrown: int");
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THROWS(throw NotAnException{}, std::exception); }),
            "assertion `throws std::exception` failed: throw NotAnException{}\n"
            "  thrown: runner::(anonymous namespace)::NotAnException");
  // what() is quoted and escaped like any text a check shows.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THROWS(throws_runtime("\x1B[2J\r"), std::logic_error); }),
            "assertion `throws std::logic_error` failed: throws_runtime(\"\\x1B[2J\\r\")\n"
            "  thrown: std::runtime_error: \"\\x1B[2J\\r\"");
}

TEST(RunnerAssertThrows, WithTextNeedsWhatToContainIt) {
  // The type is right and only the text is wrong, which is still a failure.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THROWS_WITH(throws_runtime("bang"), std::runtime_error, "boom"); }),
            "assertion `throws std::runtime_error with what() containing \"boom\"` failed: "
            "throws_runtime(\"bang\")\n  thrown: std::runtime_error: \"bang\"");
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THROWS_WITH(throws_nothing(), std::runtime_error, "boom"); }),
            "assertion `throws std::runtime_error with what() containing \"boom\"` failed: throws_nothing()\n"
            "  thrown: nothing");
  // Here the text would match but the type does not: both conditions must hold.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THROWS_WITH(throw std::logic_error("boom"), std::runtime_error, "boom"); }),
            "assertion `throws std::runtime_error with what() containing \"boom\"` failed: "
            "throw std::logic_error(\"boom\")\n  thrown: std::logic_error: \"boom\"");
}

TEST(RunnerAssertNoThrow, FailsWithWhatWasThrown) {
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_NO_THROW(throws_runtime("boom")); }),
            "assertion `throws nothing` failed: throws_runtime(\"boom\")\n  thrown: std::runtime_error: \"boom\"");
}

TEST(RunnerAssertThrows, TheRunnersOwnFailuresAndSkipsPassThrough) {
  // A check that failed inside the statement is that check's failure, not an exception of the
  // statement's.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_NO_THROW(RUNNER_ASSERT_EQ(1, 2)); }),
            "assertion `left == right` failed: 1 == 2\n  left: 1\n right: 2");
  // The inner failure must not count as the expected std::exception, or a failed check would make
  // the outer one pass.
  EXPECT_EQ(message_raised_by([] { RUNNER_ASSERT_THROWS(RUNNER_ASSERT(false), std::exception); }),
            "assertion failed: false");
  // Skip has to arrive as its own type; turned into a failure text, it would make a skipped case a
  // failed one.
  EXPECT_THROW(RUNNER_ASSERT_NO_THROW(skip("not here")), Skip);
}

TEST(RunnerExpectThrows, OutsideACaseRaisesAsTheAssertDoes) {
  // With no case running, the expecting form raises its failure, which is how message_raised_by
  // gets to see it.
  EXPECT_EQ(message_raised_by([] { RUNNER_EXPECT_THROWS(throws_nothing(), std::exception); }),
            "assertion `throws std::exception` failed: throws_nothing()\n  thrown: nothing");
  EXPECT_TRUE(message_raised_by([] { RUNNER_EXPECT_THROWS_WITH(throws_runtime("x"), std::runtime_error, "y"); }));
  EXPECT_TRUE(message_raised_by([] { RUNNER_EXPECT_NO_THROW(throws_runtime("x")); }));
}

}  // namespace
}  // namespace runner
