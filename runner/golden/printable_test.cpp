#include "runner/golden/printable.h"

#include <gtest/gtest.h>

namespace runner::golden {
namespace {

TEST(Printable, ShowsPrintableUtf8AsItIsAndEscapesTheRest) {
  const struct {
    std::string bytes;
    std::string shown;
  } table[] = {
      {"plain text, 100%", "plain text, 100%"},
      {"", ""},
      {"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {"a\r", "a\\r"},
      {"tab\there", "tab\\there"},
      {"two\nlines", "two\\nlines"},
      {"C:\\dir", "C:\\\\dir"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1B[31mred\x7F", "\\x1B[31mred\\x7F"},
      {"bad \xFF byte", "bad \\xFF byte"},
      {"cut \xE2\x82", "cut \\xE2\\x82"},
      {"\xE2\x82\n", "\\xE2\\x82\\n"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
      {"next line \xC2\x85.", "next line \\u{0085}."},
      {"\xEF\xBB\xBF"
       "bom",
       "\\u{FEFF}bom"},
      {"sep\xE2\x80\xA8", "sep\\u{2028}"},
  };
  for (const auto& row : table) EXPECT_EQ(printable(row.bytes), row.shown) << row.shown;
}

// A bidirectional control reorders the text after it: shown raw, U+202E before "exe.txt" makes
// it read "txt.exe". Each is escaped in both forms; its neighbours, and joiners, are text.
TEST(Printable, EscapesEveryBidirectionalControl) {
  const struct {
    std::string control;
    std::string escape;
  } controls[] = {{"\u061C", "\\u{061C}"}, {"\u200E", "\\u{200E}"}, {"\u200F", "\\u{200F}"},
                  {"\u202A", "\\u{202A}"}, {"\u202B", "\\u{202B}"}, {"\u202C", "\\u{202C}"},
                  {"\u202D", "\\u{202D}"}, {"\u202E", "\\u{202E}"}, {"\u2066", "\\u{2066}"},
                  {"\u2067", "\\u{2067}"}, {"\u2068", "\\u{2068}"}, {"\u2069", "\\u{2069}"}};
  for (const auto& row : controls) {
    // The line feed at the end tells the two forms apart: `printable` escapes it, `printable_text`
    // keeps it.
    EXPECT_EQ(printable("a" + row.control + "b\n"), "a" + row.escape + "b\\n") << row.escape;
    EXPECT_EQ(printable_text("a" + row.control + "b\n"), "a" + row.escape + "b\n") << row.escape;
  }
  // These lie just outside the escaped ranges, such as U+2065 before U+2066 and U+206A after
  // U+2069, so a range one too wide fails here.
  for (const std::string text :
       {"\u061B", "\u061D", "\u200B", "\u200C", "\u200D", "\u202F", "\u2065", "\u206A"})
    EXPECT_EQ(printable(text), text);
}

TEST(PrintableText, KeepsLineFeedsTabsAndBackslashesAndEscapesTheRestAlike) {
  // In "a\r\n" the carriage return is escaped even directly before a line feed that is kept.
  const struct {
    std::string bytes;
    std::string shown;
  } table[] = {
      {"two\nlines\tand C:\\dir\n", "two\nlines\tand C:\\dir\n"},
      {"a\r\n", "a\\r\n"},
      {"\x1B[31mred\x7F\x07", "\\x1B[31mred\\x7F\\x07"},
      {"bad \xFF byte", "bad \\xFF byte"},
      {"next line \xC2\x85.", "next line \\u{0085}."},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto& row : table) EXPECT_EQ(printable_text(row.bytes), row.shown) << row.shown;
}

TEST(PrintableQuoted, EscapesAsPrintableAndTheQuoteBetweenQuotes) {
  EXPECT_EQ(printable_quoted("", '"'), "\"\"");
  // Only the quote given as the second argument is escaped, so the apostrophe stays plain here and
  // the double quotes do in the next check. The final backslash is doubled; single, it would
  // escape the closing quote.
  EXPECT_EQ(printable_quoted("say \"it's\"\\", '"'), "\"say \\\"it's\\\"\\\\\"");
  EXPECT_EQ(printable_quoted("it's \"x\"", '\''), "'it\\'s \"x\"'");
  EXPECT_EQ(printable_quoted("\x1B\r\n\t\xFF\xE2\x80\xAE", '"'), "\"\\x1B\\r\\n\\t\\xFF\\u{202E}\"");
}

}  // namespace
}  // namespace runner::golden
