/*
 * Checks how time limits are built from the environment and how execution times are classed
 * against them. Tests that depend on the variables hold a ScopedTimeVariables object while they
 * call build_time_limits, so one test's values do not leak into the next. Failures are compared by
 * their full message, obtained through build_failure. The classification tests mostly fill in a
 * TimeLimits by hand and probe the values at and just below each bound.
 */
#include "runner/time/time_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runner/run/failure.h"
#include "tests/support/scoped_env.h"

namespace runner {
namespace {

using namespace std::chrono_literals;

// Sets (or removes) the three time-limit variables for one test and restores them after.
struct ScopedTimeVariables {
  // Keep the object in a named variable: a temporary would restore the old values at the end of
  // its own statement, before the limits are read.
  ScopedTimeVariables(const std::optional<std::string>& unit, const std::optional<std::string>& integration,
                      const std::optional<std::string>& doctest)
      : unit_env(time_unit_variable, unit),
        integration_env(time_integration_variable, integration),
        doctest_env(time_doctest_variable, doctest) {}

  ::test_support::ScopedEnv unit_env;
  ::test_support::ScopedEnv integration_env;
  ::test_support::ScopedEnv doctest_env;
};

// The message of the failure that building the limits raises, or nothing when it succeeds.
std::optional<std::string> build_failure() {
  // Only Failure is caught, so an exception of another type escapes to the test framework instead
  // of passing for a message.
  try {
    (void)build_time_limits(true);
  } catch (const Failure& failure) {
    return failure.payload().message();
  }
  return std::nullopt;
}

// Argument-dependent lookup does not find an operator in an unnamed namespace, so EXPECT_EQ could
// not use it from inside the framework's templates. The tests therefore compare with == inside
// EXPECT_TRUE.
bool operator==(const TimeLimitPair& a, const TimeLimitPair& b) {
  return a.warn == b.warn && a.critical == b.critical;
}

TEST(BuildTimeLimits, DefaultsWithoutVariables) {
  const ScopedTimeVariables env(std::nullopt, std::nullopt, std::nullopt);
  // The flag is copied through and has no effect on the pairs.
  for (const bool fail_on_excess : {false, true}) {
    const TimeLimits limits = build_time_limits(fail_on_excess);
    EXPECT_EQ(limits.fail_on_excess, fail_on_excess);
    EXPECT_TRUE(limits.unit == (TimeLimitPair{50ms, 100ms}));
    EXPECT_TRUE(limits.integration == (TimeLimitPair{500ms, 1000ms}));
    EXPECT_TRUE(limits.doctest == (TimeLimitPair{500ms, 1000ms}));
  }
}

TEST(BuildTimeLimits, EachVariableReplacesOnlyItsKind) {
  // A null pointer stands for an absent variable, whose kind must keep its default. The rows also
  // fix the number syntax: a leading plus is accepted, and leading zeros do not mean octal, so
  // "007,010" is 7 and 10 ms. A limit of 0 is valid.
  const struct {
    const char* unit;
    const char* integration;
    const char* doctest;
    TimeLimitPair want_unit, want_integration, want_doctest;
  } cases[] = {
      {"500,2000", nullptr, nullptr, {500ms, 2000ms}, {500ms, 1000ms}, {500ms, 1000ms}},
      {nullptr, "0,0", nullptr, {50ms, 100ms}, {0ms, 0ms}, {500ms, 1000ms}},
      {nullptr, nullptr, "+7,+7", {50ms, 100ms}, {500ms, 1000ms}, {7ms, 7ms}},
      {"007,010", "1,2", "3,4", {7ms, 10ms}, {1ms, 2ms}, {3ms, 4ms}},
      // Beyond the clock's range a limit means "never"; the order of the numbers still holds.
      {"18446744073709551615,18446744073709551615",
       nullptr,
       nullptr,
       {Duration::max(), Duration::max()},
       {500ms, 1000ms},
       {500ms, 1000ms}},
  };
  // The null check has to come first, since a std::string must not be built from a null pointer.
  const auto opt = [](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
  for (const auto& c : cases) {
    // Created inside the loop, so each row's variables are restored before the next row sets its
    // own.
    const ScopedTimeVariables env(opt(c.unit), opt(c.integration), opt(c.doctest));
    const TimeLimits limits = build_time_limits(false);
    EXPECT_TRUE(limits.unit == c.want_unit) << (c.unit ? c.unit : "-");
    EXPECT_TRUE(limits.integration == c.want_integration) << (c.integration ? c.integration : "-");
    EXPECT_TRUE(limits.doctest == c.want_doctest) << (c.doctest ? c.doctest : "-");
  }
}

TEST(BuildTimeLimits, MalformedValuesStopWithTheirMessage) {
  // The expected text is one of these prefixes followed by the rejected input: the whole value
  // when the comma is absent, but just the offending part when a number is bad.
  const std::string comma =
      "Duration variable GOLDEN_TIME_INTEGRATION expected to have 2 numbers "
      "separated by comma, but got ";
  const std::string number =
      "Duration value in variable GOLDEN_TIME_INTEGRATION is expected to "
      "be a number, but got ";
  const std::string order = "Test execution warn time should be less or equal to the critical time";
  // An empty value is not the same as an absent variable: it fails for want of a comma. Spaces are
  // not trimmed and show up in the message. When both numbers are bad, the first is reported.
  // 18446744073709551616 is one more than 64 unsigned bits can hold, so it is rejected rather than
  // saturated.
  const struct {
    const char* value;
    std::string message;
  } cases[] = {
      {"2000,500", order},
      {"500", comma + "500"},
      {"", comma},
      {"500;2000", comma + "500;2000"},
      {"500,2000,3000", number + "2000,3000"},
      {"500, 2000", number + " 2000"},
      {" 500,2000", number + " 500"},
      {"-1,5", number + "-1"},
      {"1,-5", number + "-5"},
      {",5", number},
      {"5,", number},
      {"+,5", number + "+"},
      {"++1,5", number + "++1"},
      {"1.5,2", number + "1.5"},
      {"0x10,20", number + "0x10"},
      {"18446744073709551616,18446744073709551617", number + "18446744073709551616"},
      {"\xD9\xA3,4", number + "\xD9\xA3"},  // a non-ASCII digit
  };
  for (const auto& c : cases) {
    const ScopedTimeVariables env(std::nullopt, c.value, std::nullopt);
    // An empty optional never equals a string, so a row that raises no failure is caught here too.
    EXPECT_EQ(build_failure(), c.message) << c.value;
  }
}

TEST(BuildTimeLimits, ReadsUnitThenIntegrationThenDoctest) {
  {
    // All three are malformed, and only the first one read is reported.
    const ScopedTimeVariables env("bad", "also bad", "bad too");
    EXPECT_EQ(build_failure(),
              "Duration variable GOLDEN_TIME_UNIT expected to have 2 numbers "
              "separated by comma, but got bad");
  }
  {
    // The unit pair is valid now, so reading gets as far as integration and never reaches the bad
    // doctest value.
    const ScopedTimeVariables env("1,2", "also bad", "x,1");
    EXPECT_EQ(build_failure(),
              "Duration variable GOLDEN_TIME_INTEGRATION expected to have 2 "
              "numbers separated by comma, but got also bad");
  }
  {
    const ScopedTimeVariables env("1,2", "3,4", "x,1");
    EXPECT_EQ(build_failure(),
              "Duration value in variable GOLDEN_TIME_DOCTEST is expected to be "
              "a number, but got x");
  }
}

TEST(BuildTimeLimits, ValueThatIsNotUnicodeKeepsTheDefault) {
  // These bytes are not valid UTF-8, so the variable counts as having no text and the fallback
  // applies instead of a failure.
  const ScopedTimeVariables env("\xFF\xFE", std::nullopt, std::nullopt);
  EXPECT_TRUE(build_time_limits(false).unit == (TimeLimitPair{50ms, 100ms}));
}

TEST(ClassifyTime, BothBoundsAreInclusiveAtFullResolution) {
  const TimeLimits limits;  // integration 500 ms / 1000 ms
  // One nanosecond below a bound still belongs to the lower class, so times must not be rounded to
  // milliseconds before the comparison.
  const struct {
    Duration time;
    TimeClass want;
  } cases[] = {
      {0ns, TimeClass::normal},  {500ms - 1ns, TimeClass::normal}, {500ms, TimeClass::warn},
      {700ms, TimeClass::warn},  {1000ms - 1ns, TimeClass::warn},  {1000ms, TimeClass::critical},
      {1h, TimeClass::critical},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_time(limits, CaseKind::integration, c.time), c.want) << c.time.count();
  }
}

TEST(ClassifyTime, PairChosenByKind) {
  TimeLimits limits;
  // The pairs differ so that a mix-up of kinds shows: 1 s is critical for doctest but would only
  // be warn under this unit pair.
  limits.unit = {500ms, 2000ms};
  limits.integration = {0ms, 0ms};
  EXPECT_EQ(classify_time(limits, CaseKind::unit, 499ms), TimeClass::normal);
  EXPECT_EQ(classify_time(limits, CaseKind::unit, 500ms), TimeClass::warn);
  EXPECT_EQ(classify_time(limits, CaseKind::unit, 2s), TimeClass::critical);
  // With both limits at 0 even a zero duration is critical, because the bounds are inclusive.
  EXPECT_EQ(classify_time(limits, CaseKind::integration, 0ns), TimeClass::critical);
  EXPECT_EQ(classify_time(limits, CaseKind::doctest, 499ms), TimeClass::normal);
  EXPECT_EQ(classify_time(limits, CaseKind::doctest, 1s), TimeClass::critical);
}

// Kind `unknown` has a fixed pair that no variable changes.
TEST(ClassifyTime, UnknownKindIgnoresTheVariables) {
  // With 1 ms limits everywhere, a time just under 60 s would be critical for each of the other
  // kinds.
  const ScopedTimeVariables env("1,1", "1,1", "1,1");
  const TimeLimits limits = build_time_limits(true);
  EXPECT_EQ(classify_time(limits, CaseKind::unknown, 60s - 1ns), TimeClass::normal);
  EXPECT_EQ(classify_time(limits, CaseKind::unknown, 60s), TimeClass::warn);
  EXPECT_EQ(classify_time(limits, CaseKind::unknown, 120s - 1ns), TimeClass::warn);
  EXPECT_EQ(classify_time(limits, CaseKind::unknown, 120s), TimeClass::critical);
}

TEST(ExceedsLimit, OnlyCriticalWithFailOnExcess) {
  TimeLimits limits;
  // 5 s is critical under the default 1000 ms, but the flag is off by default.
  EXPECT_FALSE(exceeds_limit(limits, CaseKind::integration, 5s));
  limits.fail_on_excess = true;
  // 700 ms reaches warn only, which does not count as an excess.
  EXPECT_FALSE(exceeds_limit(limits, CaseKind::integration, 700ms));
  EXPECT_FALSE(exceeds_limit(limits, CaseKind::integration, 1000ms - 1ns));
  EXPECT_TRUE(exceeds_limit(limits, CaseKind::integration, 1000ms));
}

}  // namespace
}  // namespace runner
