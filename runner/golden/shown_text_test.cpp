/*
 * Pins down where long texts are cut, how control bytes are escaped and how byte lists are
 * shortened. The expected strings are written out by hand for small limits, and the default limits
 * are tried with inputs many times their size.
 */
#include "runner/golden/shown_text.h"

#include <gtest/gtest.h>

namespace runner::golden {
namespace {

TEST(Shorten, KeepsAFittingTextWholeAndElseItsTwoEndsWithoutSplittingACharacter) {
  const struct {
    std::string text;
    std::size_t limit;
    std::string start;
    std::size_t left_out;
    std::string end;
  } table[] = {
      {"", 4, "", 0, ""},
      {"abcd", 4, "abcd", 0, ""},
      {"abcdefgh", 4, "ab", 4, "gh"},
      {"abcdefghi", 5, "ab", 4, "ghi"},
      // A cut never splits "é" (2 bytes): the kept ends only shrink.
      {"a\xC3\xA9"
       "bcdef\xC3\xA9g",
       4, "a", 9, "g"},
  };
  for (const auto& row : table) {
    const ShortenedText cut = shorten(row.text, row.limit);
    EXPECT_EQ(cut.start, row.start) << row.text;
    EXPECT_EQ(cut.left_out, row.left_out) << row.text;
    EXPECT_EQ(cut.end, row.end) << row.text;
    // The two ends and the gap must add up to the whole text, wherever the cuts moved.
    EXPECT_EQ(cut.start.size() + cut.left_out + cut.end.size(), row.text.size()) << row.text;
  }
}

TEST(ShownText, EscapesWhatCouldDriveATerminalAndKeepsLineFeedsTabsAndBackslashes) {
  const struct {
    std::string text;
    std::string shown;
  } table[] = {
      {"zix: no such listener\n", "zix: no such listener\n"},
      {"two\tcolumns\nC:\\Users\\me\n", "two\tcolumns\nC:\\Users\\me\n"},
      {"\x1B]0;pwned\x07", "\\x1B]0;pwned\\x07"},                    // window title
      {"\x1B]52;c;aGk=\x1B\\", "\\x1B]52;c;aGk=\\x1B\\"},            // clipboard write
      {"\x1B[2J\x1B[H\x1B[5Aup", "\\x1B[2J\\x1B[H\\x1B[5Aup"},       // clear, home, cursor up
      {"over\rwrite\x08\n", "over\\rwrite\\x08\n"},
      {"\xC2\x9B"
       "31m csi",
       "\\u{009B}31m csi"},  // the one-character CSI
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& row : table) EXPECT_EQ(shown_text(row.text), row.shown) << row.shown;
}

TEST(ShownText, ALongTextKeepsItsStartAndEndAndSaysHowMuchIsLeftOut) {
  // 1010 bytes in all. The literal is split before "end" because `\x1B` would otherwise take the
  // "e" as another hex digit.
  const std::string text = "start\x1B" + std::string(1000, 'x') + "\x1B"
                                                                    "end";
  // Ten raw bytes are kept at each end; the escapes make the shown text longer than the limit.
  EXPECT_EQ(shown_text(text, 20), "start\\x1Bxxxx[... 990 bytes left out ...]xxxxxx\\x1Bend");
  EXPECT_EQ(shown_text(std::string(3, 'x'), 2), "x[... 1 byte left out ...]x");
  const std::string flood(10 * shown_text_limit, 'y');
  const std::string shown = shown_text(flood);
  EXPECT_EQ(shown, std::string(shown_text_limit / 2, 'y') + left_out_marker(9 * shown_text_limit) +
                       std::string(shown_text_limit / 2, 'y'));
}

TEST(ShownByteList, ListsEveryByteUpToTheLimitAndElseBothEnds) {
  EXPECT_EQ(shown_byte_list(""), "[]");
  // Exactly at the limit, so still listed whole.
  EXPECT_EQ(shown_byte_list("hi\n", 3), "[104, 105, 10]");
  EXPECT_EQ(shown_byte_list("abcdefg", 4), "[97, 98, [... 3 bytes left out ...], 102, 103]");
  const std::string list = shown_byte_list(std::string(100 * shown_byte_list_limit, 'x'));
  // Each "120, " takes five characters, so the kept bytes stay below six per byte with room for
  // the marker.
  EXPECT_LT(list.size(), 6 * shown_byte_list_limit);
  EXPECT_NE(list.find(left_out_marker(99 * shown_byte_list_limit)), std::string::npos);
}

}  // namespace
}  // namespace runner::golden
