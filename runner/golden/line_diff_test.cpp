/*
 * Tests splitting a text into lines, finding the edits between two lists of lines, and printing
 * those edits as a unified diff. Exact expected outputs pin the format, while random texts are
 * checked by properties: expect_valid_script replays an edit script against both sides, and
 * apply_diff rebuilds the second text from the printed diff. The later tests cover the limits on
 * output lines, bytes per line and compared window, and check that a text supplied in pieces gives
 * the same diff as one held whole.
 */
#include "runner/golden/line_diff.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "runner/golden/shown_text.h"

namespace runner::golden {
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
  // The extra row and column stay zero and stand for an empty rest of either side. Filling from
  // the ends backwards makes table[i][j] the answer for the lines from i and from j on, so
  // table[0][0] covers both lists.
  std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
  return table[0][0];
}

// The script must consume both sides in order, keep only equal lines and, when it is allowed
// enough changes, keep as many lines as a longest common subsequence has.
void expect_valid_script(const Lines& a, const Lines& b, const std::vector<LineEdit>& edits, bool shortest) {
  // Lines of each side consumed so far. Each edit must carry exactly these positions, even on the
  // side it does not consume, so a skipped or repeated line fails at the next edit or at the size
  // checks after the loop.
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
  // A script makes a.size() - kept removals and b.size() - kept insertions, so keeping the most
  // lines is the same as making the fewest changes.
  if (shortest) {
    EXPECT_EQ(kept, lcs_length(a, b));
  }
}

TEST(DiffLines, FindsAShortestScriptForRandomTexts) {
  std::mt19937 random(20260101);
  const std::string_view alphabet[] = {"a\n", "b\n", "c\n", "d\n", "e"};
  for (int round = 0; round < 400; ++round) {
    Lines a(random() % 12), b(random() % 12);
    // Odd rounds draw from two lines only, which gives many repeats and equally good scripts; even
    // rounds use all five, including one without a line feed.
    for (auto& line : a) line = alphabet[random() % (round % 2 ? 2 : 5)];
    for (auto& line : b) line = alphabet[random() % (round % 2 ? 2 : 5)];
    SCOPED_TRACE(round);
    expect_valid_script(a, b, diff_lines(a, b), true);
  }
}

TEST(DiffLines, PastItsLimitItStillGivesAValidScript) {
  Lines a, b;
  // The 25 "y" lines occur only in a and the 17 "z" lines only in b, so at least 42 changes are
  // needed, well past the limit of 5 given below.
  for (int i = 0; i < 50; ++i) {
    a.push_back(i % 2 ? "x\n" : "y\n");
    b.push_back(i % 3 ? "x\n" : "z\n");
  }
  a.insert(a.begin(), "same\n");
  b.insert(b.begin(), "same\n");
  const auto edits = diff_lines(a, b, 5);
  expect_valid_script(a, b, edits, false);
  // Running out of changes must not cost the shared first line: it is still kept.
  EXPECT_EQ(edits.front(), (LineEdit{Kind::keep, 0, 0}));
}

TEST(DiffLines, ALineFeedIsPartOfTheLine) {
  const Lines a{"x\n"}, b{"x"};
  // The insertion has before = 1 because the removal ahead of it has already consumed the only old
  // line.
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
  // A range of one line is written without its count, and an empty range names the line before it,
  // hence `-0,0`. Six unchanged lines between two changes are just the three of context after one
  // and the three before the next, so the hunks join; the 14 unchanged lines in the far apart row
  // leave a gap.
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
  // The limit counts bytes before escaping: the second line has 21, of which the first 4 and last
  // 4 stay and 13 go, although the escape byte is then shown as four characters.
  EXPECT_EQ(unified_diff("short\n", "\x1B[2J and far too long\n", options),
            "--- old\n+++ new\n@@ -1 +1 @@\n-short\n+\\x1B[2J[... 13 bytes left out ...]long\n");
}

// The text a unified diff turns `before` into, read back from its hunks; the lines must be
// plain (shown as they are) and the diff uncut.
std::string apply_diff(const std::string& before, const std::string& diff) {
  const Lines lines = split_lines(before);
  const Lines body = split_lines(diff);
  std::string out;
  std::size_t next = 0;  // the first line of `before` not yet written or passed
  // The mark of the last line handled, which the "No newline" note refers to. After a removed line
  // nothing was written, so there is no line feed to take back.
  char mark = ' ';
  // Starts past the two label lines. An empty diff skips the loop, and the copy at the end returns
  // `before` unchanged.
  for (std::size_t i = 2; i < body.size(); ++i) {
    std::string_view line = body[i];
    if (line.starts_with("@@ -")) {
      const std::size_t start = std::stoul(std::string(line.substr(4)));
      const std::size_t comma = line.find(',');
      // The comma counts only if it comes before the space that ends the old range: in `@@ -1 +0,0
      // @@` it belongs to the new one.
      const bool empty = comma < line.find(' ', 4) && line.substr(comma + 1).starts_with("0 ");
      // Lines of `before` that precede the hunk: `-14,7` gives 13, while an empty range already
      // names the line before it, so `-0,0` gives 0.
      const std::size_t first = empty ? start : start - 1;
      while (next < first) out += lines[next++];
      continue;
    }
    if (line.starts_with("\\ No newline")) {
      if (mark != '-') out.pop_back();  // the line just written has no line feed
      continue;
    }
    mark = line[0];
    line.remove_prefix(1);
    if (mark != '+') {
      // Compared without line feeds, since a diff line ends in one even where the last line of
      // `before` does not.
      EXPECT_EQ(lines[next].substr(0, lines[next].size() - (lines[next].ends_with('\n') ? 1 : 0)),
                line.substr(0, line.size() - 1));
      ++next;
    }
    if (mark != '-') out += line;
  }
  while (next < lines.size()) out += lines[next++];
  return out;
}

// Random texts that share long starts and ends: the diff holds only the window between, and
// its line numbers still place every hunk.
TEST(UnifiedDiff, TheWindowAroundTheDifferenceReadsBackAsTheWholeDiff) {
  std::mt19937 random(20260305);
  const auto lines = [&](std::size_t most) {
    std::string text;
    for (std::size_t n = random() % (most + 1); n > 0; --n)
      text += std::string(1 + random() % 2, "abcd"[random() % 4]) + "\n";
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string start = lines(40), end = lines(40);
    std::string before = start + lines(8) + end, after = start + lines(8) + end;
    // Dropping the last line feed on either side independently also covers texts that differ in
    // nothing else.
    if (random() % 4 == 0 && !before.empty()) before.pop_back();
    if (random() % 4 == 0 && !after.empty()) after.pop_back();
    // The limit is far above what texts of at most 88 lines each can need, because apply_diff
    // cannot read a cut diff.
    const std::string diff = unified_diff(before, after, labels(100000));
    SCOPED_TRACE("before:\n" + before + "\nafter:\n" + after + "\ndiff:\n" + diff);
    EXPECT_EQ(diff.empty(), before == after);
    EXPECT_EQ(apply_diff(before, diff), after);
    // Read in pieces, as a file is, the texts give the same diff.
    std::deque<std::string> copies;  // where the pieces stay
    // Pieces of 7 and 5 bytes break inside lines, and at different places on the two sides. Adding
    // to the end of a deque does not move the strings already in it.
    TextPieces before_pieces, after_pieces;
    for (std::size_t at = 0; at < before.size(); at += 7)
      before_pieces.append(copies.emplace_back(before.substr(at, 7)));
    for (std::size_t at = 0; at < after.size(); at += 5)
      after_pieces.append(copies.emplace_back(after.substr(at, 5)));
    EXPECT_EQ(unified_diff(before_pieces, after_pieces, labels(100000)), diff);
  }
}

TEST(UnifiedDiff, ADifferenceLongerThanTheWindowIsCutAndSaysSo) {
  UnifiedDiffOptions options = labels();
  // The window starts at the first difference, so the three shared lines do not use it up: "x" and
  // 10 to 13 are compared, giving ranges of 3 + 1 and 3 + 4 lines.
  options.window_lines = 4;
  EXPECT_EQ(
      unified_diff(numbered(1, 3) + "x\n", numbered(1, 3) + numbered(10, 20), options),
      "--- old\n+++ new\n@@ -1,4 +1,7 @@\n 1\n 2\n 3\n-x\n+10\n+11\n+12\n+13\n"
      "[the texts differ further: only 4 lines or 8388608 bytes of each from the first difference on were "
      "compared]\n");
  options.window_lines = 100;
  // Six bytes hold exactly "10\n11\n", so now the byte limit ends the window long before the 100
  // lines do.
  options.window_bytes = 6;
  EXPECT_TRUE(unified_diff("a\n", numbered(10, 20), options)
                  .ends_with("-a\n+10\n+11\n[the texts differ further: only 100 lines or 6 bytes of each "
                             "from the first difference on were compared]\n"));
  // Within the window nothing is said.
  EXPECT_EQ(unified_diff("a\n", "b\n", options), "--- old\n+++ new\n@@ -1 +1 @@\n-a\n+b\n");
}

// A line of a text read in pieces is held by its two ends; it shows as a line held whole does.
TEST(UnifiedDiff, ALongLineReadInPiecesShowsItsEnds) {
  const std::string line = "start " + std::string(300000, 'x') + " \xC3\xA9nd";
  std::string changed = line;
  // The changed byte lies in the part left out when shown, so both lines print alike and must
  // still be reported as different. That is also why one shortened form serves for both below.
  changed[150000] = 'y';
  const std::string before = "a\n" + line + "\nb\n", after = "a\n" + changed + "\nb\n";
  const ShortenedText cut = shorten(line, 4096);
  EXPECT_EQ(unified_diff(before, after, labels()),
            "--- old\n+++ new\n@@ -1,3 +1,3 @@\n a\n-" + std::string(cut.start) +
                left_out_marker(cut.left_out) + std::string(cut.end) + "\n+" + std::string(cut.start) +
                left_out_marker(cut.left_out) + std::string(cut.end) + "\n b\n");
  std::deque<std::string> copies;  // where the pieces stay
  TextPieces pieces;
  for (std::size_t at = 0; at < after.size(); at += 1000)
    pieces.append(copies.emplace_back(after.substr(at, 1000)));
  // One side is held whole and the other comes in pieces of 1000 bytes, so the long line spans
  // some 300 of them.
  EXPECT_EQ(unified_diff(TextInMemory(before), pieces, labels()), unified_diff(before, after, labels()));
}

}  // namespace
}  // namespace runner::golden
