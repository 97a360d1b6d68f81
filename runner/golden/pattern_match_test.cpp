#include "runner/golden/pattern_match.h"

#include <gtest/gtest.h>

namespace golden {
namespace {

const Placeholders home{{"HOME", {"C:\\\\Users\\\\me", "C:\\Users\\me", "C:/Users/me"}}};

TEST(LineMatches, WildcardsAndNamedPlaceholders) {
  const struct {
    const char* golden;
    const char* actual;
    bool matches;
  } table[] = {
      {"plain", "plain", true},
      {"plain", "plainer", false},
      {"took [..]s", "took 1.25s", true},
      {"took [..]s", "took s", true},
      {"took [..]s", "took 1.25ms!", false},
      {"[..]:[..]:[..]", "12:30:59", true},
      {"[..]:[..]:[..]", "12:30", false},
      {"home [HOME]/x", "home C:/Users/me/x", true},
      {"home [HOME]\\x", "home C:\\Users\\me\\x", true},
      {"{\"home\":\"[HOME]\"}", "{\"home\":\"C:\\\\Users\\\\me\"}", true},
      {"home [HOME]", "home D:/Users/me", false},
      {"[OTHER]", "[OTHER]", true},
      {"[OTHER]", "anything", false},
      {"[..][HOME][..]", "at C:/Users/me now", true},
  };
  for (const auto& row : table)
    EXPECT_EQ(line_matches(row.golden, row.actual, home), row.matches) << row.golden << " / " << row.actual;
}

TEST(LineMatches, ManyWildcardsStayFast) {
  const std::string golden = std::string(200, 'x').insert(0, "[..][..][..][..][..][..][..][..]") + "y";
  EXPECT_FALSE(line_matches(golden, std::string(4000, 'x'), {}));
}

TEST(TextMatches, DotLinesStandForAnyNumberOfWholeLines) {
  const struct {
    const char* golden;
    const char* actual;
    bool matches;
  } table[] = {
      {"a\n...\nz\n", "a\nz\n", true},
      {"a\n...\nz\n", "a\nb\nc\nz\n", true},
      {"a\n...\nz\n", "a\nb\nc\n", false},
      {"...\n", "", true},
      {"...\n", "x\ny\n", true},
      {"a\n...\nb\n...\nc\n", "a\n1\nb\n2\nb\nc\n", true},
      {"a\n...\nb\n...\nc\n", "a\n1\n2\nc\n", false},
      {"a\nb", "a\nb\n", false},
      {"a\nb\n", "a\nb", false},
      {"a [..]\n", "a 1\n", true},
  };
  for (const auto& row : table)
    EXPECT_EQ(text_matches(row.golden, row.actual, home), row.matches) << row.golden << " / " << row.actual;
}

TEST(UsesPlaceholders, OnlyWildcardsDotLinesAndRegisteredNames) {
  EXPECT_FALSE(uses_placeholders("plain\n[x] and [OTHER]\n....\n", home));
  EXPECT_TRUE(uses_placeholders("t [..]\n", home));
  EXPECT_TRUE(uses_placeholders("a\n...\n", home));
  EXPECT_TRUE(uses_placeholders("at [HOME]\n", home));
}

TEST(AlignTexts, ShowsGoldenLinesWhereTheyMatchAndActualLinesWhereTheyDiffer) {
  const std::string golden = "home: [HOME]\nstarted [..]\n...\nresult: 1\nend\n";
  const std::string actual = "home: C:/Users/me\nstarted 12:00\nnoise\nmore noise\nresult: 2 at C:\\Users\\me\nend\n";
  const MatchedTexts aligned = align_texts(golden, actual, home);
  EXPECT_EQ(aligned.shown, "home: [HOME]\nstarted [..]\n...\nresult: 2 at C:\\Users\\me\nend\n");
  EXPECT_EQ(aligned.updated, "home: [HOME]\nstarted [..]\n...\nresult: 2 at [HOME]\nend\n");
  EXPECT_TRUE(text_matches(aligned.updated, actual, home));
}

TEST(AlignTexts, KeepsMatchingLinesAroundInsertedAndRemovedOnes) {
  const MatchedTexts aligned = align_texts("a [..]\nold\nc\n", "a 1\nnew\nextra\nc\n", {});
  EXPECT_EQ(aligned.shown, "a [..]\nnew\nextra\nc\n");
  EXPECT_EQ(aligned.updated, aligned.shown);
}

TEST(AlignTexts, EqualTextsComeBackUnchanged) {
  const MatchedTexts aligned = align_texts("x\n...\ny", "x\n1\n2\ny", {});
  EXPECT_EQ(aligned.shown, "x\n...\ny");
}

TEST(CrlfAsLf, OnlyPairsChange) {
  EXPECT_EQ(crlf_as_lf("a\r\nb\rc\r\n\r"), "a\nb\rc\n\r");
}

}  // namespace
}  // namespace golden
