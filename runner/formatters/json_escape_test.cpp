/*
 * Checks the escaping against a table of expected strings, on a string that already has content,
 * and by decoding the result with a separate JSON reader.
 */
#include "runner/formatters/json_escape.h"

#include <gtest/gtest.h>

#include "tests/support/document_checks.h"

namespace runner {
namespace {

using namespace std::string_literals;

// The case with a NUL byte uses the `s` suffix, because a plain literal would end at that byte and
// arrive as an empty string.
TEST(JsonEscape, ReplacesOnlyQuoteBackslashAndControlBytes) {
  const struct {
    std::string input;
    std::string escaped;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\\\b"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {"\x1b[31m", "\\u001b[31m"},
      {"\0"s, "\\u0000"},
      {"\x01\x0b\x0e\x1f", "\\u0001\\u000b\\u000e\\u001f"},
      {"\x7f", "\\u007f"},
      {"a/b", "a/b"},
      {"tests\\golden_zix.cpp", "tests\\\\golden_zix.cpp"},
      // Multi-byte UTF-8 and even invalid bytes are copied as they are.
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xFF\x80", "\xFF\x80"},
      {"\"\"", "\\\"\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_escape(c.input), c.escaped) << c.input;
}

TEST(JsonEscape, AppendsAfterExistingText) {
  std::string out = "{ \"x\": \"";
  append_json_escaped(out, "q\"");
  EXPECT_EQ(out, "{ \"x\": \"q\\\"");
}

// An independent JSON reader decodes every ASCII byte and some multi-byte text back exactly.
TEST(JsonEscape, ReadsBackThroughAJsonReader) {
  SKIP_WITHOUT_JSON_READER();
  std::string all;
  // Covers 0x00 to 0x7F, so both the escaped and the plain ASCII bytes make the round trip.
  for (int byte = 0; byte < 0x80; ++byte) all += static_cast<char>(byte);
  // One sequence each of two, three and four bytes.
  all += "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::string line = "{ \"value\": \"" + json_escape(all) + "\" }\n";
  EXPECT_EQ(testing::json_string_member(line, "value"), all);
}

}  // namespace
}  // namespace runner
