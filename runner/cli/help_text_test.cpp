/*
 * Checks the wrapping rules on small texts and the rendered help page against the live option
 * table. The page tests cut the output of render_help into lines with split_lines; option_blocks
 * regroups those lines into one block per row, to be compared with a head and a description
 * rebuilt from that row. As these expectations come from the table, a new row needs no change here
 * unless it alters a line that a test quotes literally.
 */
#include "runner/cli/help_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "runner/cli/environment.h"
#include "runner/cli/gate.h"
#include "runner/cli/options.h"
#include "runner/time/time_limits.h"

namespace runner {
namespace {

using Lines = std::vector<std::string>;

TEST(WrapDescription, GreedyLinesOfAtMost54Bytes) {
  // Five ten-letter words and four spaces make exactly 54 bytes. Four words make 43, so an
  // eleven-letter fifth word would need 55 and has to move.
  const std::string word10 = "abcdefghij";
  const std::string four_words = word10 + " " + word10 + " " + word10 + " " + word10;
  const std::string fits54 = four_words + " " + word10;
  ASSERT_EQ(fits54.size(), 54u);
  const std::string long_word(60, 'x');
  struct WrapCase {
    const char* label;
    std::string stored;
    Lines expected;
  };
  const WrapCase cases[] = {
      {"exactly 54 bytes stay on one line", fits54, {fits54}},
      {"one byte more moves the last word", fits54 + "n", {four_words, word10 + "n"}},
      {"a long word stands alone", "a " + long_word + " b", {"a", long_word, "b"}},
      {"stored line breaks are kept, indentation and runs of spaces vanish",
       "first:\n            one   = two;\n            three",
       {"first:", "one = two;", "three"}},
      {"empty stored lines and outer white space give nothing", "  \n a\n\n   \n b \n", {"a", "b"}},
      {"only white space", " \t \n ", {}},
      {"Unicode white space separates words",
       "a\xc2\xa0"
       "b\xe2\x80\x83"
       "c\xe3\x80\x80"
       "d",
       {"a b c d"}},
      {"other non-ASCII bytes are word characters", "\xc3\xa9t\xc3\xa9 x", {"\xc3\xa9t\xc3\xa9 x"}},
      {"tabs and carriage returns separate", "a\tb\r\nc", {"a b", "c"}},
  };
  for (const WrapCase& c : cases) EXPECT_EQ(wrap_description(c.stored), c.expected) << c.label;
}

Lines split_lines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  // getline drops the line ends, so the final one yields no extra empty line and lines.back() is
  // the last line with text.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each row's block in the help text: from its first line up to the next row's first line.
std::vector<Lines> option_blocks(const std::string& help) {
  const Lines lines = split_lines(help);
  std::vector<Lines> blocks;
  std::size_t at = 3;  // after "Usage: ...", the empty line and "Options:"
  for (std::size_t row = 0; row < visible_options().size(); ++row) {
    Lines block{lines.at(at++)};
    // A row's first line has a dash at column 4 or 8, so 24 leading spaces can only mean a
    // continuation line.
    while (at < lines.size() && lines[at].starts_with(std::string(help_description_column, ' ')))
      block.push_back(lines[at++]);
    blocks.push_back(block);
  }
  // EXPECT and not ASSERT, because a fatal check returns without a value and this function has to
  // return one.
  EXPECT_EQ(lines.at(at), "") << "two empty lines follow the rows";
  EXPECT_EQ(lines.at(at + 1), "");
  EXPECT_NE(lines.at(at + 2), "");
  return blocks;
}

// Rebuilds each head from the table's fields, apart from the renderer, then strips head and
// indentation and compares the rest with wrap_description. This covers the layout only; the
// wrapping has its own test above.
TEST(HelpText, EveryRowFollowsTheLayout) {
  const std::string help = render_help("prog");
  const std::vector<Lines> blocks = option_blocks(help);
  ASSERT_EQ(blocks.size(), visible_options().size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const OptionRow& row = visible_options()[i];
    const Lines& block = blocks[i];
    std::string head = "    ";
    head += row.short_name != '\0' ? std::string("-") + row.short_name + (row.long_name.empty() ? " " : ", ")
                                   : std::string("    ");
    if (!row.long_name.empty()) head += "--" + std::string(row.long_name) + " ";
    if (row.takes_value()) head += row.hint;
    SCOPED_TRACE(head);
    ASSERT_TRUE(block[0].starts_with(head));
    Lines description;
    if (head.size() < help_description_column) {
      EXPECT_EQ(block[0].substr(head.size(), help_description_column - head.size()),
                std::string(help_description_column - head.size(), ' '));
      description.push_back(block[0].substr(help_description_column));
    } else {
      EXPECT_EQ(block[0], head) << "a long head keeps its trailing space and ends the line";
    }
    for (std::size_t line = 1; line < block.size(); ++line)
      description.push_back(block[line].substr(help_description_column));
    EXPECT_EQ(description, wrap_description(row.description));
    for (const std::string& line : description) {
      EXPECT_LE(line.size(), help_description_width) << line;
      EXPECT_FALSE(line.empty());
      EXPECT_NE(line.front(), ' ');
    }
  }
}

// Spells out some lines literally, so that a mistake shared by the renderer and the rebuilt heads
// would still show. The fixed line numbers rely on include_ignored being the first row; its head
// is too long for column 24, so its text stands in lines[4].
TEST(HelpText, NamedRowsLookAsDocumented) {
  const Lines lines = split_lines(render_help("prog"));
  EXPECT_EQ(lines[0], "Usage: prog [OPTIONS] [FILTERS...]");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Options:");
  EXPECT_EQ(lines[3], "        --include-ignored ");
  EXPECT_EQ(lines[4], std::string(24, ' ') + "Run ignored and not ignored tests");
  const std::string help_row = "    -h, --help          Display this message";
  // This head is 23 bytes long, which leaves one space of padding. The line stops after `of` at 52
  // bytes, since ` the` would make it 56.
  const std::string z_row =
      std::string("    -Z unstable-options Enable flags only accepted on experimental builds of");
  EXPECT_NE(std::find(lines.begin(), lines.end(), help_row), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), z_row), lines.end());
}

// The search is case-sensitive, so the `(deprecated)` of the --logfile row does not count as a
// match.
TEST(HelpText, HiddenRowNeverShows) {
  const std::string help = render_help("prog");
  EXPECT_EQ(help.find("--nocapture"), std::string::npos);
  EXPECT_EQ(help.find("Deprecated"), std::string::npos);
  EXPECT_NE(help.find("--no-capture"), std::string::npos);
}

// The option table writes these names out in its descriptions instead of using the constants, so
// this test is what ties the two together.
TEST(HelpText, NamesTheRunnersVariablesAndGate) {
  const std::string help = render_help("prog");
  for (const char* variable : {time_unit_variable, time_integration_variable, time_doctest_variable}) {
    const std::string quoted = std::string("`") + variable + "`";
    // Once in the report-time row and once in the ensure-time row.
    const std::size_t first = help.find(quoted);
    ASSERT_NE(first, std::string::npos) << variable;
    EXPECT_NE(help.find(quoted, first + 1), std::string::npos) << variable;
  }
  EXPECT_NE(help.find(std::string("--no-capture, or ") + capture_variable + " set to"), std::string::npos);
  // The help text wraps the phrase after `of`, so a search for all of it would fail; its first 20
  // bytes, `experimental builds `, stay on one line.
  EXPECT_NE(help.find(gate_phrase.substr(0, 20)), std::string::npos);
}

// Takes the column from the first entry and holds the later lines to it. The loop may run to the
// end because the attributes are the last part of the page.
TEST(HelpText, AttributeExplanationsLineUp) {
  const Lines lines = split_lines(render_help("prog"));
  const auto start = std::find(lines.begin(), lines.end(), "Test Attributes:");
  ASSERT_NE(start, lines.end());
  ASSERT_EQ(*(start + 1), "");
  std::size_t column = 0;
  int entries = 0;
  for (auto it = start + 2; it != lines.end(); ++it) {
    if (it->starts_with("    `")) {
      // This is the byte after the closing backquote, where the padding starts. For
      // RUNNER_TEST(name) it is 23 and the explanation starts at 40, so the 14 bytes from 23 up to
      // 37 must be spaces.
      const std::size_t dash = it->find("` ") + 1;
      const std::size_t explanation = it->find(" - ", dash) + 3;
      // A failed find gives npos, and adding 3 wraps around to 2, so the comparison value has to
      // wrap in the same way.
      ASSERT_NE(explanation, std::string::npos + 3);
      if (column == 0) column = explanation;
      EXPECT_EQ(explanation, column) << *it;
      EXPECT_EQ(it->substr(dash, explanation - 3 - dash), std::string(explanation - 3 - dash, ' '));
      ++entries;
    } else {
      ASSERT_NE(column, 0u);
      EXPECT_EQ(it->substr(0, column), std::string(column, ' ')) << *it;
      EXPECT_NE((*it)[column], ' ') << *it;
    }
  }
  EXPECT_EQ(entries, 4);
  EXPECT_EQ(lines.back(), std::string(column, ' ') + "these tests.");
}

}  // namespace
}  // namespace runner
