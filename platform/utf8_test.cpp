/*
 * Checks the UTF-8 functions against byte sequences written out by hand. The lossy decoder and the
 * encoder run through tables of input and expected output, and the validator gets single
 * assertions. A failing table row prints its input, as the rows of a table share one assertion.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct LossyCase {
  std::string_view input;
  std::string expected;
};

// Each maximal invalid subpart becomes one U+FFFD, the recommended practice for lossy decoding.
TEST(Utf8, DecodesLossilyByMaximalSubparts) {
  const std::string fffd = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF" "b", std::string("a") + fffd + "b"},
      {"\xE2\x82", fffd},                                    // truncated three-byte sequence
      {"\xE2\x82" "A", fffd + "A"},
      {"\xED\xA0\x80", fffd + fffd + fffd},  // surrogate
      {"\xC0\xAF", fffd + fffd},  // overlong
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.input), c.expected) << "input " << testing::PrintToString(c.input);
  }
}

TEST(Utf8, Validates) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9"));
  // A lead byte with nothing after it, an encoded surrogate and a lone continuation byte are each
  // refused.
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
  EXPECT_FALSE(is_valid_utf8(std::string_view("\x80", 1)));
}

TEST(Utf8, EncodesEachLengthAtItsBoundaries) {
  const struct {
    char32_t code_point;
    // NUL needs its length spelled out, since a view made from a bare literal ends at the first
    // zero byte.
    std::string_view bytes;
  } cases[] = {{U'\0', std::string_view("\0", 1)}, {0x7F, "\x7F"},         {0x80, "\xC2\x80"},
               {0x7FF, "\xDF\xBF"},                 {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
               {0x10000, "\xF0\x90\x80\x80"},       {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const auto& c : cases) {
    // Starting with text in place shows that the encoder appends and doesn't overwrite.
    std::string out = "x";
    append_utf8(out, c.code_point);
    // Built up rather than "x" + std::string: g++ 12 at -O3 warns falsely (-Wrestrict) on that.
    std::string expected = "x";
    expected += c.bytes;
    EXPECT_EQ(out, expected) << static_cast<std::uint32_t>(c.code_point);
  }
}

}  // namespace
}  // namespace platform
