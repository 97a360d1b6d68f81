#include "runner/golden/printable.h"

#include <gtest/gtest.h>

namespace golden {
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

TEST(PrintableText, KeepsLineFeedsTabsAndBackslashesAndEscapesTheRestAlike) {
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

}  // namespace
}  // namespace golden
