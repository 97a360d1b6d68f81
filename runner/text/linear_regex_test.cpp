/*
 * Tests a regex wrapper whose compile step yields either a usable regex or an error text, held in
 * one variant. Most tests go through a helper that unwraps the variant, then call matches_whole
 * for a yes or no on the entire text, or find for byte offsets. The later tests cover very long
 * input, text that is not valid UTF-8, and copies used from several threads at once.
 */
#include "runner/text/linear_regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using runner::text::LinearRegex;

// ADD_FAILURE marks the test failed without leaving it, so a regex must still be returned; the one
// for the empty pattern stands in.
LinearRegex compiled(std::string_view pattern) {
  auto result = LinearRegex::compile(pattern);
  if (auto* error = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << "pattern " << pattern << " did not compile: " << *error;
    return std::get<LinearRegex>(LinearRegex::compile(""));
  }
  return std::get<LinearRegex>(std::move(result));
}

TEST(LinearRegex, AnInvalidPatternIsAnErrorWithTheEnginesReason) {
  // The last two, look-behind and a back-reference, are well formed for backtracking engines but
  // rejected here.
  for (std::string_view pattern : {"(unclosed", "a{2,1}", "[z-a]", "(?<=look)behind", "\\1"}) {
    auto result = LinearRegex::compile(pattern);
    // Stops here on the wrong alternative, since std::get below would throw.
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << pattern;
    EXPECT_FALSE(std::get<std::string>(result).empty()) << pattern;
  }
}

TEST(LinearRegex, MatchesWholeTextsOnly) {
  const auto timestamp = compiled(R"(\d{4}-\d\d-\d\dT[0-9:]+Z)");
  EXPECT_TRUE(timestamp.matches_whole("2026-12-16T12:28:52Z"));
  EXPECT_FALSE(timestamp.matches_whole("at 2026-12-16T12:28:52Z"));
  EXPECT_FALSE(timestamp.matches_whole("2026-12-16T12:28:52Z\n"));
  EXPECT_EQ(timestamp.pattern(), R"(\d{4}-\d\d-\d\dT[0-9:]+Z)");
}

TEST(LinearRegex, FindsTheFirstMatchAtOrAfterAnOffset) {
  const auto id = compiled("id-[0-9]+");
  const std::string text = "id-1 and id-22";
  EXPECT_EQ(id.find(text), (std::pair<std::size_t, std::size_t>{0, 4}));
  // The match at 0 starts before the offset, so the next one is found: "id-22" fills bytes 9 to
  // 13, and the end offset is exclusive.
  EXPECT_EQ(id.find(text, 1), (std::pair<std::size_t, std::size_t>{9, 14}));
  EXPECT_EQ(id.find(text, 14), std::nullopt);
  // The text has 14 bytes, so 15 lies past its end and still yields no match.
  EXPECT_EQ(id.find(text, 15), std::nullopt);
  EXPECT_EQ(compiled("x*").find("abc", 3), (std::pair<std::size_t, std::size_t>{3, 3}));
}

TEST(LinearRegex, LongTextsThatDefeatBacktrackingEnginesMatchWithoutRecursion) {
  // Nested repetition over a text of several megabytes: exponential, or a stack overflow, for
  // an engine that backtracks or recurses per character.
  const std::string long_line(4 << 20, 'a');
  // With no b in the text, every way of splitting the run into a and aa has to fail.
  EXPECT_FALSE(compiled("(a|aa)*b").matches_whole(long_line));
  EXPECT_TRUE(compiled("(a|aa)*").matches_whole(long_line));
  EXPECT_TRUE(compiled("(?s).*").matches_whole(long_line + "\n" + long_line));
}

TEST(LinearRegex, Utf8TextsMatchByCharacterAndOthersByteForByte) {
  // Valid UTF-8: `.` is one character of two bytes.
  EXPECT_TRUE(compiled("a.b").matches_whole("a\xc3\xa9" "b"));
  EXPECT_TRUE(compiled("a\xc3\xa9" "b").matches_whole("a\xc3\xa9" "b"));
  // The class holds two characters, so the two-byte one must be consumed as a unit before b.
  EXPECT_TRUE(compiled("a[\xc3\xa9" "e]b").matches_whole("a\xc3\xa9" "b"));
  // Invalid bytes: still matched, each byte a character, literals matching their own bytes.
  const std::string with_invalid_bytes = "id \xff\xfe \xc3\xa9nd";
  EXPECT_TRUE(compiled("id .* \xc3\xa9nd").matches_whole(with_invalid_bytes));
  // Here the two bytes of the accented letter count separately, so they take two dots.
  EXPECT_TRUE(compiled("id .. ..nd").matches_whole(with_invalid_bytes));
  EXPECT_EQ(compiled("nd").find(with_invalid_bytes), (std::pair<std::size_t, std::size_t>{8, 10}));
}

TEST(LinearRegex, CopiesShareOneProgramAcrossThreads) {
  const auto digits = compiled("[0-9]+");
  std::vector<int> matched(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < matched.size(); ++i) {
    // Each thread owns its copy and writes only its own element, so the counters need no lock.
    threads.emplace_back([copy = digits, &slot = matched[i], i] {
      for (int n = 0; n < 1000; ++n) slot += copy.matches_whole(std::to_string(n * i)) ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(matched, std::vector<int>(4, 1000));
}

}  // namespace
