#include "runner/cases/tool_timeout.h"

#include <gtest/gtest.h>

#include "tests/support/case_checks.h"

namespace runner::cases {
namespace {

using namespace std::chrono_literals;

TEST(ParseToolTimeout, TakesDecimalSecondsToTheNanosecond) {
  const struct {
    const char* text;
    std::chrono::nanoseconds limit;
    const char* seconds_text;
  } table[] = {
      {"2", 2s, "2"},
      {"0.5", 500ms, "0.5"},
      {"1.25", 1250ms, "1.25"},
      {".5", 500ms, "0.5"},
      {"3.", 3s, "3"},
      {"002.500", 2500ms, "2.5"},
      {"0.000000001", 1ns, "0.000000001"},
      {"1.0000000000000", 1s, "1"},
      {"12.345678912", 12345678912ns, "12.345678912"},
      {"86400", 86400s, "86400"},
      {"86400.000", 86400s, "86400"},
      {"0000000000086400", 86400s, "86400"},
  };
  for (const auto& row : table) {
    const auto parsed = parse_tool_timeout(row.text);
    ASSERT_TRUE(std::holds_alternative<ToolTimeout>(parsed))
        << row.text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<ToolTimeout>(parsed).limit, row.limit) << row.text;
    EXPECT_EQ(std::get<ToolTimeout>(parsed).seconds_text, row.seconds_text) << row.text;
  }
}

TEST(ParseToolTimeout, RejectsWhatIsNotAPositiveNumberOfSecondsUpToADay) {
  const std::string form = "should be a number of seconds such as 2 or 0.5 (unset it for no limit).";
  const std::string zero = "should be more than 0 seconds (unset it for no limit).";
  const std::string large = "should be at most 86400 seconds (unset it for no limit).";
  const std::string fine = "should have at most 9 decimal places (nanoseconds) (unset it for no limit).";
  const struct {
    const char* text;
    std::string should;
  } table[] = {
      {"", form},
      {".", form},
      {"abc", form},
      {"-1", form},
      {"+2", form},
      {" 2", form},
      {"2 ", form},
      {"2s", form},
      {"1e3", form},
      {"1.2.3", form},
      {"0x10", form},
      {"inf", form},
      {"nan", form},
      {"2,5", form},
      {"0", zero},
      {"0.0", zero},
      {"000.000", zero},
      {"86400.1", large},
      {"86401", large},
      {"1000000", large},
      {"99999999999999999999999", large},
      {"0.0000000001", fine},
      {"1.0000000001", fine},
  };
  for (const auto& row : table) {
    const auto parsed = parse_tool_timeout(row.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << row.text;
    EXPECT_EQ(std::get<std::string>(parsed),
              "GOLDEN_TOOL_TIMEOUT is `" + std::string(row.text) + "`, " + row.should);
  }
}

TEST(ConfigureToolTimeout, ReadsTheVariableOnceAndFailsOnAMalformedValue) {
  {
    ::golden::testing::ScopedEnv unset(tool_timeout_variable, std::nullopt);
    configure_tool_timeout();
    EXPECT_FALSE(tool_timeout().has_value());
  }
  {
    ::golden::testing::ScopedEnv set(tool_timeout_variable, "0.25");
    configure_tool_timeout();
    ASSERT_TRUE(tool_timeout().has_value());
    EXPECT_EQ(tool_timeout()->limit, 250ms);
  }
  // Kept after the variable changes: read once for the whole run.
  EXPECT_EQ(tool_timeout()->seconds_text, "0.25");
  // An environment on Windows holds UTF-16 text: a value of invalid bytes cannot be set there.
#ifdef _WIN32
  for (const char* malformed : {"", "0", "soon"}) {
#else
  for (const char* malformed : {"", "0", "soon", "\xff"}) {
#endif
    ::golden::testing::ScopedEnv set(tool_timeout_variable, malformed);
    const int line = __LINE__ + 1;
    const auto failure = ::golden::testing::failure_of([] { configure_tool_timeout(); });
    ASSERT_TRUE(failure.has_value()) << malformed;
    EXPECT_EQ(failure->where().line, static_cast<std::uint32_t>(line));
    EXPECT_EQ(std::string(failure->payload().display_text()).rfind("GOLDEN_TOOL_TIMEOUT is ", 0), 0u);
  }
#ifndef _WIN32
  {
    ::golden::testing::ScopedEnv set(tool_timeout_variable, "\xff");
    EXPECT_EQ(
        ::golden::testing::failure_message([] { configure_tool_timeout(); }),
        "GOLDEN_TOOL_TIMEOUT is not valid UTF-8, should be a number of seconds such as 2 or 0.5 (unset it "
        "for no limit).");
  }
#endif
  set_tool_timeout(std::nullopt);
}

TEST(TimedOutText, GivesTheLimitInSeconds) {
  EXPECT_EQ(timed_out_text({500ms, "0.5"}), "the tool timed out after 0.5s");
  EXPECT_EQ(timed_out_text({2s, "2"}), "the tool timed out after 2s");
}

}  // namespace
}  // namespace runner::cases
