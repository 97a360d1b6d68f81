/*
 * Checks one golden line at a time in two directions: a golden line is matched against actual
 * text, and actual text is written as a golden line that must match it again. The small helpers
 * build a fresh pattern or writer for each call, so tests share nothing but the constant
 * placeholder list. Tables pin the exact syntax, and a seeded random test covers combinations the
 * tables leave out. The last tests check the scan that finds golden syntax in text fed in pieces,
 * and the rule for placeholder names.
 */
#include "runner/golden/line_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <variant>

#include "runner/text/linear_regex.h"

namespace runner::golden {
namespace {

// One placeholder with three spellings of the same path: doubled backslashes, single backslashes
// and forward slashes. Any of them matches `[HOME]`, and the writer turns each into the same
// token.
const Placeholders home{{"HOME", {"C:\\\\Users\\\\me", "C:\\Users\\me", "C:/Users/me"}}};

// The golden line comes first and the actual line second; both are strings, so swapping them
// compiles and tests something else.
bool matches(std::string_view golden, std::string_view actual, const Placeholders& placeholders = home) {
  return LinePattern(golden, placeholders).matches(actual);
}

std::string written(std::string_view actual, const Placeholders& placeholders = home) {
  std::string out;
  GoldenLineWriter(placeholders).append(out, actual);
  return out;
}

// DATE is added after HOME, and a later test takes it by index 1, so the order matters.
Placeholders with_date() {
  Placeholders placeholders = home;
  // The value list is empty, so only the expression decides what DATE stands for. If the
  // expression did not compile, `std::get` would throw and fail the test at once.
  placeholders.push_back({"DATE", {}, std::get<text::LinearRegex>(text::LinearRegex::compile("\\d{4}-\\d\\d-\\d\\d"))});
  return placeholders;
}

TEST(LinePattern, APatternStandsForItsMatchesWhereverItStands) {
  const Placeholders placeholders = with_date();
  EXPECT_TRUE(matches("[DATE]", "2026-12-16", placeholders));
  EXPECT_TRUE(matches("on [DATE] at [..]", "on 2026-12-16 at noon", placeholders));
  EXPECT_TRUE(matches("[..] on [DATE] at [..]", "x on 2026-12-16 at noon", placeholders));
  // The first date is not at the end of the line, so `[..]` has to take `from 2026-12-16 to` and
  // leave the second date to `[DATE]`. Stopping at the first date found would fail here.
  EXPECT_TRUE(matches("[..] [DATE]", "from 2026-12-16 to 2027-01-01", placeholders));
  EXPECT_TRUE(matches("[HOME] [DATE]", "C:/Users/me 2026-12-16", placeholders));
  // A pattern must cover the whole line: one trailing space is enough to fail.
  EXPECT_FALSE(matches("[DATE]", "2026-12-16 ", placeholders));
  EXPECT_FALSE(matches("[..] [DATE]", "from 2026-12-16 to", placeholders));
  EXPECT_FALSE(matches("on [DATE]", "on 26-12-16", placeholders));
}

TEST(LinePattern, AnUpdateNamesEveryMatchOfAPattern) {
  const Placeholders placeholders = with_date();
  EXPECT_EQ(written("2026-12-16 in C:/Users/me, then 2027-01-01", placeholders), "[DATE] in [HOME], then [DATE]");
  // A match right after a plain `[` and before `]` is written `[=[DATE]=]`: `[[DATE]]` would be
  // the escape.
  EXPECT_EQ(written("[2026-12-16]", placeholders), "[=[DATE]=]");
  // These lines mix real dates with text that already looks like golden syntax. The exact golden
  // form is left open; only the way back to the same line is checked.
  for (const char* line : {"[2026-12-16] and [[DATE]]", "x2026-12-16y", "[DATE] 2026-12-16"})
    EXPECT_TRUE(matches(written(line, placeholders), line, placeholders)) << line;
  EXPECT_EQ(written("no date here", placeholders), "no date here");
}

TEST(LinePattern, EscapesStandForThePlainText) {
  // The C++ literals double each backslash: the golden line `\\...` stands for `\...`, one
  // backslash fewer.
  const struct {
    const char* golden;
    const char* actual;
    bool matches;
  } table[] = {
      {"a [[..]] b", "a [..] b", true},
      {"a [[..]] b", "a xyz b", false},
      {"[[HOME]]", "[HOME]", true},
      {"[[HOME]]", "C:/Users/me", false},
      {"[[OTHER]]", "[[OTHER]]", true},  // not registered: plain text
      {"[[OTHER]]", "[OTHER]", false},
      {"\\...", "...", true},
      {"\\...", "anything", false},
      {"\\\\...", "\\...", true},
      {"[[..]", "[anything", true},  // a plain `[`, then `[..]`
      {"[[..]][..]", "[..]tail", true},
      {"[[..]][..]", "x[..]tail", false},
      {"[..][[..]][..]", "a[..]b", true},
      {"[..][[..]][..]", "a[.]b", false},
      {"[HOME][[HOME]][..]", "C:/Users/me[HOME]!", true},
  };
  for (const auto& row : table)
    EXPECT_EQ(matches(row.golden, row.actual), row.matches) << row.golden << " / " << row.actual;
  EXPECT_FALSE(matches("...", "..."));  // stands for lines, not for one line
  EXPECT_TRUE(LinePattern("...", home).any_lines());
  EXPECT_FALSE(LinePattern("\\...", home).any_lines());
}

TEST(LinePattern, WildcardsAndPlaceholdersFindTheirPlace) {
  // Each value is a prefix of the one before it, so taking the longest is not always right. For
  // `[..][P]c` on `zzabc`, `[P]` must take `ab`, because `abc` would leave no `c`. For `[P][P]` on
  // `abca`, the first must take `abc` and the second `a`.
  const Placeholders prefixes{{"P", {"abc", "ab", "a"}}};
  const struct {
    const char* golden;
    const char* actual;
    bool matches;
  } table[] = {
      {"[..]x[P]y[..]", "zzxabcyzz", true},
      {"[..]x[P]y[..]", "xaxaby", true},
      {"[..]x[P]y[..]", "xaxabz", false},
      {"[P][P]", "abca", true},
      {"[P][P]", "abcabcx", false},
      {"[..][P]c", "zzabc", true},
      {"[..][P]c", "zzab", false},
      {"[P]b[..]", "ab", true},
      {"x[..]", "x", true},
      {"[..]x", "", false},
      {"[..][..]", "", true},
  };
  for (const auto& row : table)
    EXPECT_EQ(matches(row.golden, row.actual, prefixes), row.matches) << row.golden << " / " << row.actual;
}

TEST(GoldenLineWriter, WritesALineThatStandsForExactlyIt) {
  // Each row is checked both ways: the writer must give exactly this golden line, and that line
  // must match the actual one. Text is escaped only where it would be read as syntax, so `....`
  // and the unregistered `[OTHER]` stay as they are.
  const struct {
    const char* actual;
    const char* golden;
  } table[] = {
      {"recvr", "recvr"},
      {"...", "\\..."},
      {"\\...", "\\\\..."},
      {"....", "...."},
      {"[..]", "[[..]]"},
      {"[[..]]", "[[[..]]]"},
      {"[..]]", "[[..]]]"},
      {"[HOME]", "[[HOME]]"},
      {"[OTHER]", "[OTHER]"},
      {"at C:/Users/me and C:\\Users\\me", "at [HOME] and [HOME]"},
      // `[[HOME]]` would be the escape: between brackets a value is written `[=[HOME]=]`.
      {"[C:/Users/me]", "[=[HOME]=]"},
      {"[C:/Users/me]x", "[=[HOME]=]x"},
      {"[[C:/Users/me]]", "[[=[HOME]=]]"},
      {"[=[HOME]=]", "[=[[HOME]]=]"},
      {"[=[C:/Users/me]=]", "[=[=[HOME]=]=]"},
      // A value after `[=` and before `=]` would read as that form: it stays as it is.
      {"[=C:/Users/me=]", "[=C:/Users/me=]"},
      {"[ C:/Users/me]", "[ [HOME]]"},
      {"[C:/Users/me", "[[HOME]"},
  };
  for (const auto& row : table) {
    EXPECT_EQ(written(row.actual), row.golden) << row.actual;
    EXPECT_TRUE(matches(row.golden, row.actual)) << row.golden << " / " << row.actual;
  }
  // Matching its own source is not enough for an escaped line: it must also have lost its special
  // meaning.
  EXPECT_FALSE(matches(written("[..]"), "anything"));
  EXPECT_FALSE(matches(written("[HOME]"), "C:/Users/me"));
}

// What an update writes for a value of a placeholder stands for any value of it, between
// brackets too, so that the next run, with another sandbox home or another date, matches.
TEST(GoldenLineWriter, AValueAnywhereIsWrittenSoThatAnotherValueMatches) {
  // The same names with another home path, as a later run would have; DATE keeps its expression.
  const Placeholders elsewhere{{"HOME", {"D:/elsewhere"}}, with_date()[1]};
  const struct {
    const char* actual;
    const char* next;
  } table[] = {
      {"[C:/Users/me]", "[D:/elsewhere]"},
      {"home [C:/Users/me] and [C:\\Users\\me]", "home [D:/elsewhere] and [D:/elsewhere]"},
      {"[[C:/Users/me]]", "[[D:/elsewhere]]"},
      {"[2026-12-18] started", "[2027-01-02] started"},
      {"[[2026-12-18]]", "[[2027-01-02]]"},
  };
  for (const auto& row : table) {
    // Written with the first run's values, then matched below with both sets. A path or date left
    // as plain text would pass the first check and fail the second.
    const std::string golden = written(row.actual, with_date());
    EXPECT_TRUE(matches(golden, row.actual, with_date())) << golden;
    EXPECT_TRUE(matches(golden, row.next, elsewhere)) << golden << " / " << row.next;
    // A placeholder's name is not one of its values.
    EXPECT_FALSE(matches(golden, "[[HOME]]", elsewhere)) << golden;
  }
}

// Random lines of the bytes that make up the syntax: the written line matches the line it was
// written from, and without placeholders nothing else.
TEST(GoldenLineWriter, RandomLinesComeBackExactly) {
  // The seed is fixed and `std::mt19937` gives a standard sequence, so a failing line comes back
  // on every run.
  std::mt19937 random(20260302);
  // The parts join into larger syntax: `[`, `[HOME]`, `]` give `[[HOME]]`, and `.` with `..` gives
  // `...`.
  const std::vector<std::string> parts = {"[", "]",    ".",      "..",          "[..]",          "\\",
                                          "a", "HOME", "[HOME]", "C:/Users/me", "C:\\Users\\me", "x",
                                          "=", "[=",   "=]"};
  const auto random_line = [&] {
    std::string line;
    // Zero to six parts, so the empty line is tested too.
    for (std::size_t n = random() % 7; n > 0; --n) line += parts[random() % parts.size()];
    return line;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string actual = random_line();
    ASSERT_TRUE(matches(written(actual), actual)) << actual << " -> " << written(actual);
    // With no placeholders a written line has only one reading, which makes the exact comparison
    // below possible.
    const std::string plain = written(actual, {});
    ASSERT_TRUE(matches(plain, actual, {})) << actual << " -> " << plain;
    const std::string other = random_line();
    // Two random lines can be equal, for example both empty, so the expected result is their
    // equality rather than false.
    ASSERT_EQ(matches(plain, other, {}), other == actual) << actual << " -> " << plain << " / " << other;
  }
}

TEST(PlaceholderScan, FindsTokensAcrossPiecesAndDotLinesAtAnyEnd) {
  const struct {
    std::string text;
    bool found;
  } table[] = {
      {"plain\n[x] and [OTHER]\n....\n", false},
      {"a [..] b\n", true},
      {"a\n...\nb\n", true},
      {"a\n...", true},
      {"a\n\\\\...\n", true},
      {"a\n\\..\n", false},
      {"x...\n", false},
      {"at [HOME]\n", true},
      {"[[HOME]]\n", true},
      {"[HOM E]\n", false},
  };
  for (const auto& row : table) {
    // Every piece size from one byte to the whole text, so each token is cut at each of its inner
    // positions at some size, and the result must not depend on the cuts.
    for (std::size_t piece = 1; piece <= row.text.size(); ++piece) {
      // A scan carries state from one feed to the next, so each piece size needs a new one.
      PlaceholderScan scan(home);
      for (std::size_t at = 0; at < row.text.size(); at += piece)
        scan.feed(std::string_view(row.text).substr(at, piece));
      EXPECT_EQ(scan.found(), row.found) << row.text << " in pieces of " << piece;
    }
  }
}

TEST(ValidPlaceholderName, OneReadingOnly) {
  EXPECT_TRUE(valid_placeholder_name("HOME"));
  EXPECT_TRUE(valid_placeholder_name("a b.c"));
  // `..` would make the token `[..]`, which is already the wildcard; a bracket inside a name would
  // blur where the token ends, and a line feed cannot occur within one line.
  for (const char* name : {"", "..", "[X", "X]", "a\nb"}) EXPECT_FALSE(valid_placeholder_name(name)) << name;
}

}  // namespace
}  // namespace runner::golden
