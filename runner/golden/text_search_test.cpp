#include "runner/golden/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace runner::golden {
namespace {

TEST(FindText, FindsWhatAPlainSearchFindsForRandomTexts) {
  std::mt19937 random(20260301);
  // Few distinct bytes make many near matches and periodic needles; high bytes test the order.
  const std::string alphabet = "ab\xFF";
  for (int round = 0; round < 200000; ++round) {
    const std::size_t letters = 1 + random() % alphabet.size();
    std::string text(random() % 80, 'a'), needle(1 + random() % 24, 'a');
    for (char& c : text) c = alphabet[random() % letters];
    for (char& c : needle) c = alphabet[random() % letters];
    if (random() % 2 == 0 && text.size() > needle.size())
      text.replace(random() % (text.size() - needle.size()), needle.size(), needle);
    const std::size_t from = random() % (text.size() + 2);
    ASSERT_EQ(find_text(text, needle, from), std::string_view(text).find(needle, from))
        << "text " << text << " needle " << needle << " from " << from;
  }
}

TEST(FindText, EdgesOfTheRange) {
  EXPECT_EQ(find_text("abc", "", 3), 3u);
  EXPECT_EQ(find_text("abc", "", 4), std::string_view::npos);
  EXPECT_EQ(find_text("abcdefghijkl", "abcdefghijkl"), 0u);
  EXPECT_EQ(find_text("abcdefghijk", "abcdefghijkl"), std::string_view::npos);
  EXPECT_EQ(find_text("xxabcdefghijkl", "abcdefghijkl", 3), std::string_view::npos);
}

// A needle that almost matches everywhere: a plain search would compare it in full at each
// place. Only the result is checked here; benchmarks/pattern_match_cost.sh measures the time.
TEST(FindText, AlmostMatchingNeedlesAreFoundOrNot) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::string(999, 'a') + "b";
  EXPECT_EQ(find_text(text, std::string(1000, 'a')), std::string_view::npos);
  text += std::string(1000, 'a');
  EXPECT_EQ(find_text(text, std::string(1000, 'a')), 200u * 1000);
}

}  // namespace
}  // namespace runner::golden
