#include "runner/golden/line_diff.h"

#include <gtest/gtest.h>

#include <random>

namespace golden {
namespace {

using Kind = LineEdit::Kind;
using Lines = std::vector<std::string_view>;

TEST(SplitLines, KeepsEachLineFeedAndALastLineWithoutOne) {
  EXPECT_EQ(split_lines(""), Lines{});
  EXPECT_EQ(split_lines("a\n"), (Lines{"a\n"}));
  EXPECT_EQ(split_lines("a\nb"), (Lines{"a\n", "b"}));
  EXPECT_EQ(split_lines("\n\nx\r\n"), (Lines{"\n", "\n", "x\r\n"}));
}

// The length of a longest common subsequence, the classic way.
std::size_t lcs_length(const Lines& a, const Lines& b) {
  std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
  return table[0][0];
}

// The script must consume both sides in order, keep only equal lines and, when it is allowed
// enough changes, keep as many lines as a longest common subsequence has.
void expect_valid_script(const Lines& a, const Lines& b, const std::vector<LineEdit>& edits, bool shortest) {
  std::size_t i = 0, j = 0, kept = 0;
  for (const LineEdit& e : edits) {
    ASSERT_EQ(e.before, i);
    ASSERT_EQ(e.after, j);
    if (e.kind == Kind::keep) {
      ASSERT_EQ(a[i], b[j]);
      ++i, ++j, ++kept;
    } else if (e.kind == Kind::remove) {
      ++i;
    } else {
      ++j;
    }
  }
  EXPECT_EQ(i, a.size());
  EXPECT_EQ(j, b.size());
  if (shortest) {
    EXPECT_EQ(kept, lcs_length(a, b));
  }
}

TEST(DiffLines, FindsAShortestScriptForRandomTexts) {
  std::mt19937 random(20260101);
  const std::string_view alphabet[] = {"a\n", "b\n", "c\n", "d\n", "e"};
  for (int round = 0; round < 400; ++round) {
    Lines a(random() % 12), b(random() % 12);
    for (auto& line : a) line = alphabet[random() % (round % 2 ? 2 : 5)];
    for (auto& line : b) line = alphabet[random() % (round % 2 ? 2 : 5)];
    SCOPED_TRACE(round);
    expect_valid_script(a, b, diff_lines(a, b), true);
  }
}

TEST(DiffLines, PastItsLimitItStillGivesAValidScript) {
  Lines a, b;
  for (int i = 0; i < 50; ++i) {
    a.push_back(i % 2 ? "x\n" : "y\n");
    b.push_back(i % 3 ? "x\n" : "z\n");
  }
  a.insert(a.begin(), "same\n");
  b.insert(b.begin(), "same\n");
  const auto edits = diff_lines(a, b, 5);
  expect_valid_script(a, b, edits, false);
  EXPECT_EQ(edits.front(), (LineEdit{Kind::keep, 0, 0}));
}

TEST(DiffLines, ALineFeedIsPartOfTheLine) {
  const Lines a{"x\n"}, b{"x"};
  EXPECT_EQ(diff_lines(a, b), (std::vector<LineEdit>{{Kind::remove, 0, 0}, {Kind::insert, 1, 0}}));
}

UnifiedDiffOptions labels(std::size_t max_lines = 300) {
  UnifiedDiffOptions options;
  options.before_label = "old";
  options.after_label = "new";
  options.max_lines = max_lines;
  return options;
}

std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(UnifiedDiff, ShowsHunksWithThreeLinesOfContext) {
  const struct {
    const char* what;
    std::string before, after, diff;
  } table[] = {
      {"equal texts", "a\nb\n", "a\nb\n", ""},
      {"one line changed", "alpha\nbeta\n", "alpha\ngamma\n",
       "--- old\n+++ new\n@@ -1,2 +1,2 @@\n alpha\n-beta\n+gamma\n"},
      {"from nothing", "", "x\ny\n", "--- old\n+++ new\n@@ -0,0 +1,2 @@\n+x\n+y\n"},
      {"to nothing", "x\n", "", "--- old\n+++ new\n@@ -1 +0,0 @@\n-x\n"},
      {"far apart changes make two hunks", numbered(1, 20),
       "1\n2\nTWO\n" + numbered(3, 15) + "16\nX\n" + numbered(18, 20),
       "--- old\n+++ new\n@@ -1,5 +1,6 @@\n 1\n 2\n+TWO\n 3\n 4\n 5\n"
       "@@ -14,7 +15,7 @@\n 14\n 15\n 16\n-17\n+X\n 18\n 19\n 20\n"},
      {"changes six lines apart share a hunk", numbered(1, 10),
       "X\n" + numbered(2, 7) + "Y\n" + numbered(9, 10),
       "--- old\n+++ new\n@@ -1,10 +1,10 @@\n-1\n+X\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+Y\n 9\n 10\n"},
      {"a missing final line feed is marked", "a\nb\n", "a\nb",
       "--- old\n+++ new\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"context without a final line feed is marked too", "a\nb", "A\nb",
       "--- old\n+++ new\n@@ -1,2 +1,2 @@\n-a\n+A\n b\n\\ No newline at end of file\n"},
      {"line ends and odd bytes are shown escaped", "x\n", "x\r\n\xFF\x1B\n",
       "--- old\n+++ new\n@@ -1 +1,2 @@\n-x\n+x\\r\n+\\xFF\\x1B\n"},
  };
  for (const auto& row : table)
    EXPECT_EQ(unified_diff(row.before, row.after, labels()), row.diff) << row.what;
}

TEST(UnifiedDiff, ALongDifferenceIsCutWithACountOfWhatWasLeftOut) {
  std::string after;
  for (int i = 0; i < 1000; ++i) after += "line " + std::to_string(i) + "\n";
  const std::string diff = unified_diff("", after, labels(300));
  EXPECT_TRUE(diff.starts_with("--- old\n+++ new\n@@ -0,0 +1,1000 @@\n+line 0\n")) << diff.substr(0, 100);
  EXPECT_TRUE(diff.ends_with("\n+line 298\n[701 more lines of the difference not shown]\n")) << diff;
  EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 2 + 300 + 1);

  EXPECT_TRUE(
      unified_diff("a\n", "b\n", labels(2)).ends_with("-a\n[1 more line of the difference not shown]\n"));
}

TEST(UnifiedDiff, ALongLineKeepsItsStartAndEnd) {
  UnifiedDiffOptions options = labels();
  options.max_line_bytes = 8;
  EXPECT_EQ(unified_diff("short\n", "\x1B[2J and far too long\n", options),
            "--- old\n+++ new\n@@ -1 +1 @@\n-short\n+\\x1B[2J[... 13 bytes left out ...]long\n");
}

}  // namespace
}  // namespace golden
