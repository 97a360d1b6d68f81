/*
 * Checks how golden texts match tool output: single lines, whole texts, then the merge that
 * rewrites a golden text from what was printed. Tables hold cases small enough to work out by
 * hand. Two randomized tests go further: one compares text_matches with a slow recursive matcher,
 * the other requires an updated golden text to match the output it came from. Both use fixed
 * seeds, so a failing round repeats on the next run.
 */
#include "runner/golden/pattern_match.h"

#include <gtest/gtest.h>

#include <random>

#include "runner/golden/line_diff.h"

namespace runner::golden {
namespace {

// Built by hand, without the sorting of add_case_placeholder, so the longest spelling has to be
// written first: 13 characters with doubled backslashes, then two of 11.
const Placeholders homes{{"HOME", {"C:\\\\Users\\\\me", "C:\\Users\\me", "C:/Users/me"}}};

// A wildcard may stand for nothing, so `took s` fits, but the golden line must account for the
// whole output line: `1.25ms!` fails on the `!`. A bracketed name that is not registered is plain
// text.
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
    EXPECT_EQ(line_matches(row.golden, row.actual, homes), row.matches) << row.golden << " / " << row.actual;
}

TEST(LineMatches, ManyWildcardsStayFast) {
  // Eight wildcards, 200 `x` and a `y` that the output lacks: a matcher that retried each way to
  // split 4000 characters among the wildcards would practically never finish. No time limit is
  // asserted, so a slow matcher shows as a hang.
  const std::string golden = std::string(200, 'x').insert(0, "[..][..][..][..][..][..][..][..]") + "y";
  EXPECT_FALSE(line_matches(golden, std::string(4000, 'x'), {}));
}

// A dot line may cover zero lines, even in an empty text, but its neighbours must still be found
// in order. The last line feed counts: `a\nb` and `a\nb\n` do not match in either direction.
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
    EXPECT_EQ(text_matches(row.golden, row.actual, homes), row.matches) << row.golden << " / " << row.actual;
}

TEST(UsesPlaceholders, OnlyWildcardsDotLinesAndRegisteredNames) {
  EXPECT_FALSE(uses_placeholders("plain\n[x] and [OTHER]\n....\n", homes));
  EXPECT_TRUE(uses_placeholders("t [..]\n", homes));
  EXPECT_TRUE(uses_placeholders("a\n...\n", homes));
  EXPECT_TRUE(uses_placeholders("at [HOME]\n", homes));
}

TEST(AlignTexts, ShowsGoldenLinesWhereTheyMatchAndActualLinesWhereTheyDiffer) {
  const std::string golden = "home: [HOME]\nstarted [..]\n...\nresult: 1\nend\n";
  const std::string actual = "home: C:/Users/me\nstarted 12:00\nnoise\nmore noise\nresult: 2 at C:\\Users\\me\nend\n";
  // The dot line absorbs both noise lines, so `result` is the one line that differs. `shown` has
  // it as printed; `updated` writes its path as `[HOME]`, which keeps the golden text independent
  // of the machine.
  const MatchedTexts aligned = align_texts(golden, actual, homes);
  EXPECT_EQ(aligned.shown, "home: [HOME]\nstarted [..]\n...\nresult: 2 at C:\\Users\\me\nend\n");
  EXPECT_EQ(aligned.updated, "home: [HOME]\nstarted [..]\n...\nresult: 2 at [HOME]\nend\n");
  EXPECT_TRUE(text_matches(aligned.updated, actual, homes));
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

// A plain backtracking matcher over lines to hold the real one against: slow, simple to trust.
bool reference_matches(const std::vector<std::string_view>& golden, std::size_t i,
                       const std::vector<std::string_view>& actual, std::size_t j,
                       const Placeholders& placeholders) {
  if (i == golden.size()) return j == actual.size();
  const auto text = [](std::string_view line) {
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
  };
  if (text(golden[i]) == "...") {
    // `k` is where matching resumes after the dot line: `j` covers zero lines, and `actual.size()`
    // is included so that a closing dot line can take the whole rest.
    for (std::size_t k = j; k <= actual.size(); ++k)
      if (reference_matches(golden, i + 1, actual, k, placeholders)) return true;
    return false;
  }
  // The bounds check comes first because `actual[j]` is read right after it. Line feeds are
  // compared separately, since line_matches gets both lines without them.
  return j < actual.size() && golden[i].ends_with('\n') == actual[j].ends_with('\n') &&
         line_matches(text(golden[i]), text(actual[j]), placeholders) &&
         reference_matches(golden, i + 1, actual, j + 1, placeholders);
}

// Random texts of lines that use every part of the syntax, with or without a last line feed.
class RandomTexts {
 public:
  explicit RandomTexts(unsigned seed) : random_(seed) {}
  std::string golden() {
    return text({"a", "b", "", "...", "...", "\\...", "[..]", "a[..]", "[..]b", "[HOME]", "[[..]]",
                 "[[HOME]]", "x [HOME] [..]", "[..][..]"});
  }
  // Several of these lines imitate golden syntax. `[C:/Users/me]` is the hard one: with its path
  // replaced it would read `[[HOME]]`, the double brackets that otherwise mark an escape.
  std::string actual() {
    return text({"a", "b", "", "ab", "...", "\\...", "[..]", "[[..]]", "[HOME]", "C:/Users/me",
                 "x C:\\Users\\me y", "[C:/Users/me]", "Segmentation fault"});
  }

 private:
  std::string text(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t n = random_() % 8; n > 0; --n) out += lines[random_() % lines.size()] + "\n";
    // About one non-empty text in three loses its last line feed. If the last line is empty, that
    // removes the line itself: `a\n\n` becomes `a\n`.
    if (!out.empty() && random_() % 3 == 0) out.pop_back();
    return out;
  }
  std::mt19937 random_;
};

TEST(TextMatches, AgreesWithABacktrackingMatcherOnRandomTexts) {
  RandomTexts texts(20260303);
  for (int round = 0; round < 20000; ++round) {
    const std::string golden = round % 2 ? texts.golden() : texts.actual();
    const std::string actual = texts.actual();
    ASSERT_EQ(text_matches(golden, actual, homes),
              reference_matches(split_lines(golden), 0, split_lines(actual), 0, homes))
        << "golden:\n"
        << golden << "\nactual:\n"
        << actual;
  }
}

// A failed start must not use up lines: in `11 31 11 42` the pair fits from the third line, after
// `11 31` and `31 11` have failed. Nor can one printed `b` serve two golden `b` lines.
TEST(TextMatches, RunsBetweenDotLinesAreFoundWherePlainOrPatterned) {
  const struct {
    const char* golden;
    const char* actual;
    bool matches;
  } table[] = {
      {"...\nb\nc\n...\n", "a\nb\nb\nc\nd\n", true},
      {"...\nb\nc\n...\n", "a\nb\nbc\nd\n", false},
      {"...\n\\...\n...\n", "a\n...\nz\n", true},
      {"...\n\\...\n...\n", "a\n..\nz\n", false},
      {"...\n[..]1\n[..]2\n...\n", "11\n31\n11\n42\n", true},
      {"...\n[..]1\n[..]2\n...\n", "12\n31\n11\n41\n", false},
      {"a\n...\nb\n...\nb\n", "a\nb\n", false},
      {"a\n...\nb\n...\nb\n", "a\nb\nb\n", true},
      {"...\nb\n", "b", false},
      {"...\nb", "x\nb", true},
  };
  for (const auto& row : table)
    EXPECT_EQ(text_matches(row.golden, row.actual, homes), row.matches) << row.golden << " / " << row.actual;
}

// A long run of distinct lines with placeholders is followed one candidate at a time, a run of
// few distinct lines by each line's places at once; both find the same matches.
TEST(TextMatches, LongRunsOfManyOrFewDistinctLines) {
  for (const std::size_t distinct : {1u, 3u, 300u}) {
    std::string run, lines;
    for (std::size_t i = 0; i < 300; ++i) {
      run += "[..]-" + std::to_string(i % distinct) + "\n";
      lines += "line-" + std::to_string(i % distinct) + "\n";
    }
    const std::string golden = "...\n" + run + "...\n";
    EXPECT_TRUE(text_matches(golden, "noise\n" + lines + "more noise\n", homes)) << distinct;
    // Forty characters are five whole lines and a bare `line-`, so the seam reads `line-line-0`,
    // which still fits `[..]-0`. With 3 or 300 distinct lines a match begun at the top breaks off
    // there, and the run must be found from the seam on.
    EXPECT_TRUE(text_matches(golden, lines.substr(0, 40) + lines, homes)) << distinct;
    std::string broken = lines;
    // The last line loses its `-`, which leaves 299 fitting lines for a run of 300.
    broken.replace(broken.rfind("line-"), 5, "lime+");
    EXPECT_FALSE(text_matches(golden, "noise\n" + broken, homes)) << distinct;
  }
}

// Whatever the two texts, what update mode writes matches the actual text, and a golden text
// that already matches comes back unchanged.
TEST(AlignTexts, UpdatesConvergeAndLeaveMatchingGoldenTextsAlone) {
  RandomTexts texts(20260304);
  for (int round = 0; round < 20000; ++round) {
    const std::string golden = texts.golden();
    const std::string actual = texts.actual();
    const MatchedTexts aligned = align_texts(golden, actual, homes);
    ASSERT_TRUE(text_matches(aligned.updated, actual, homes)) << "golden:\n"
                                                             << golden << "\nactual:\n"
                                                             << actual << "\nupdated:\n"
                                                             << aligned.updated;
    if (text_matches(golden, actual, homes)) {
      ASSERT_EQ(aligned.updated, golden) << "actual:\n" << actual;
    }
  }
}

TEST(AlignTexts, AnUpdateNeverWidensWhatTheGoldenTextAccepts) {
  const std::string printed = "recvr\n...\n[..]\n";
  // Here the tool itself printed three dots and `[..]`. Copied without escapes they would act as
  // wildcards, and the golden text would accept the crash output below.
  const MatchedTexts aligned = align_texts("recvr\n", printed, homes);
  EXPECT_EQ(aligned.updated, "recvr\n\\...\n[[..]]\n");
  EXPECT_TRUE(text_matches(aligned.updated, printed, homes));
  EXPECT_FALSE(text_matches(aligned.updated, "recvr\nSegmentation fault\nrm -rf done\n", homes));
  EXPECT_EQ(restore_placeholders(printed, homes), aligned.updated);
}

// In the first row, a dot line kept after the unterminated `b` would give `b...`, so it is
// dropped. In the other rows the unterminated `...` is already last and can stay, even where it
// covers nothing.
TEST(AlignTexts, ALastLineWithoutALineFeedIsNeverJoinedToAnother) {
  const struct {
    const char* golden;
    const char* actual;
    const char* updated;
  } table[] = {
      {"x\n...\n", "b", "b"},
      {"x\n...", "b\nc\n", "b\n..."},
      {"...", "", "..."},
      {"a\n...", "b\n", "b\n..."},
  };
  for (const auto& row : table) {
    const MatchedTexts aligned = align_texts(row.golden, row.actual, homes);
    EXPECT_EQ(aligned.updated, row.updated) << row.golden << " / " << row.actual;
    EXPECT_TRUE(text_matches(aligned.updated, row.actual, homes)) << row.golden << " / " << row.actual;
  }
}

TEST(CrlfAsLf, OnlyPairsChange) {
  EXPECT_EQ(crlf_as_lf("a\r\nb\rc\r\n\r"), "a\nb\rc\n\r");
}

}  // namespace
}  // namespace runner::golden
