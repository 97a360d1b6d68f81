/*
 * Feeds small case files, written as string literals, to parse_case_file and compares the exact
 * error text or the values read. error_of turns either outcome into one string, so an accepted
 * file shows as "<read>" and a refused one as its file name, line, column and reason. The tests
 * cover the nesting limit, NUL bytes in strings and the range of a timeout; list_step supplies the
 * step that completes a text under test.
 */
#include "runner/cases/case_file.h"

#include <gtest/gtest.h>

#include <string>

namespace runner::cases {
namespace {

// Goes last in a text: a TOML key written after a table header belongs to that table, so top-level
// keys under test must come first.
constexpr const char* list_step = "[[step]]\nargs = [\"list\"]\n";

// The error of a file that cannot be used, or "<read>".
std::string error_of(const std::string& text) {
  const auto parsed = parse_case_file(text, "x.case.toml");
  if (const auto* error = std::get_if<CaseFileError>(&parsed)) return error->text;
  return "<read>";
}

// nested(2, "[", "a", "]") gives "[[a]]"; an empty close leaves a plain run of openings, as the
// dotted keys need.
std::string nested(std::size_t levels, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  for (std::size_t level = 0; level < levels; ++level) text += open;
  text += inner;
  for (std::size_t level = 0; level < levels; ++level) text += close;
  return text;
}

const std::string too_deep =
    " nested more than 32 levels deep (brackets, braces or the parts of a dotted key): a case needs a few";

TEST(CaseFileNesting, TheLimitItselfIsReadAndOneLevelMoreIsRefusedWhereItStarts) {
  // 31 times "a." and a final "a" make 32 parts in 63 characters, so the dot that leads to part 33
  // stands in column 64.
  const std::string parts_32 = nested(31, "a.", "a", "");
  EXPECT_EQ(error_of(parts_32 + " = 1\n" + list_step), "x.case.toml:1:1: unknown key `a`");
  EXPECT_EQ(error_of(parts_32 + ".a = 1\n" + list_step), "x.case.toml:1:64:" + too_deep);
  EXPECT_EQ(error_of("out_ignore = " + nested(31, "[", "[]", "]") + "\n" + list_step),
            "x.case.toml:1:15: `out_ignore[]` must be a string, not an array");
  EXPECT_EQ(error_of("out_ignore = " + nested(33, "[", "", "]") + "\n" + list_step), "x.case.toml:1:46:" + too_deep);
  // Brace 33 is the one refused: 4 columns for "A = " and 32 groups of 5 put it in column 165.
  EXPECT_EQ(error_of("[env]\nA = " + nested(33, "{a = ", "1", "}") + "\n" + list_step),
            "x.case.toml:2:165:" + too_deep);
  // Levels of dotted keys and of braces add up: 16 braces, each behind a key of two parts.
  EXPECT_EQ(error_of("[env]\nA = " + nested(16, "{a.a = ", "1", "}") + "\n" + list_step),
            "x.case.toml:2:112:" + too_deep);
}

// Only what the reader nests counts: brackets, braces and dots in strings and comments do not,
// nor do dots of separate keys and values.
TEST(CaseFileNesting, StringsCommentsAndSeparateKeysDoNotCount) {
  const std::string deep = nested(40, "[", "a.", "]");
  // Read as structure, 40 levels would be refused. The escaped quote between two copies in BASIC
  // also checks that the string is not taken to end there.
  const std::string text = "# " + deep + "\n[env]\nBASIC = \"" + deep + "\\\"" + deep + "\"\nLITERAL = '" + deep +
                           "'\nMULTI = \"\"\"\n" + deep + "\n\"\"\"\nRAW = '''\n" + deep + "'''\n" +
                           nested(20, "", "", "") + "[[step]]\nargs = [\"" + deep + "\", '" + deep + "']\n" +
                           "stdin = \"\"\"" + nested(40, "{", "", "}") + "\"\"\"\n";
  EXPECT_EQ(error_of(text), "<read>");
  std::string many_keys = "[env]\n";
  for (int key = 0; key < 100; ++key) {
    // Appended piece by piece: g++ 12 at -O3 misreads "K" + std::to_string(...) as an overlapping copy.
    many_keys += 'K';
    many_keys += std::to_string(key);
    many_keys += " = \"1.5.2\" # a.b.c.d\n";
  }
  EXPECT_EQ(error_of(many_keys + list_step), "<read>");
}

TEST(CaseFileStrings, ANulByteIsRefusedWhereItCouldReachAProcessAndKeptWhereItIsOnlyBytes) {
  const std::string carried = " holds a NUL byte (\\u0000), which no argument, variable or path can carry";
  EXPECT_EQ(error_of("[[step]]\nshell = \"a\\u0000b\"\n"), "x.case.toml:2:9: `step.shell`" + carried);
  EXPECT_EQ(error_of("[env]\n\"A\\u0000\" = \"x\"\n" + std::string(list_step)), "x.case.toml:2:1: a name in `env`" + carried);
  EXPECT_EQ(error_of("requires = [\"env:A\\u0000\"]\n" + std::string(list_step)), "x.case.toml:1:13: `requires[]`" + carried);
  const auto parsed = parse_case_file(
      "[[step]]\nargs = [\"list\"]\nstdin = \"a\\u0000b\"\nstdout_has = [\"\\u0000\"]\nstderr_has = [\"\\u0000\"]\n", "x");
  ASSERT_TRUE(std::holds_alternative<CaseFile>(parsed)) << std::get<CaseFileError>(parsed).text;
  // The length is given because a string built from the bare literal would end at the NUL byte.
  EXPECT_EQ(*std::get<CaseFile>(parsed).steps.front().stdin_text, std::string("a\0b", 3));
}

TEST(CaseFileTimeout, IsReadAsTheVariableIsAndRefusedAtItsPlaceBeyondIt) {
  // The limit of 86400 is itself allowed, and 1e-9 comes back as plain decimal text with all nine
  // places.
  for (const auto& [written, seconds_text] : {std::pair{"2", "2"}, {"0.5", "0.5"}, {"86400", "86400"}, {"1e-9", "0.000000001"}}) {
    const auto parsed = parse_case_file("timeout = " + std::string(written) + "\n" + list_step, "x");
    ASSERT_TRUE(std::holds_alternative<CaseFile>(parsed)) << written << ": " << std::get<CaseFileError>(parsed).text;
    EXPECT_EQ(std::get<CaseFile>(parsed).timeout->seconds_text, seconds_text) << written;
  }
  for (const char* written : {"86400.5", "1e300", "inf", "+inf", "1.7976931348623157e308"})
    EXPECT_EQ(error_of("timeout = " + std::string(written) + "\n" + list_step),
              "x.case.toml:1:11: `timeout` must be at most 86400 seconds")
        << written;
  // NaN is reported with the values that are not above zero, while positive infinity counts as too
  // large.
  for (const char* written : {"nan", "-inf", "0", "-1"})
    EXPECT_EQ(error_of("timeout = " + std::string(written) + "\n" + list_step),
              "x.case.toml:1:11: `timeout` must be more than 0 seconds")
        << written;
  // These are above zero but below one nanosecond; 0.0000000001 needs ten decimal places.
  for (const char* written : {"1e-300", "5e-324", "0.0000000001"})
    EXPECT_EQ(error_of("timeout = " + std::string(written) + "\n" + list_step),
              "x.case.toml:1:11: `timeout` must have at most 9 decimal places (nanoseconds)")
        << written;
}

}  // namespace
}  // namespace runner::cases
