/*
 * Pins the exact text value_text gives for strings, characters, numbers, enums, ranges, optionals,
 * tuples, variants, pointers, paths, bytes and plain objects. The small types declared first steer
 * append_value into particular branches, which it picks at compile time by testing the type in a
 * fixed order. Several checks guard that order, where a type would fit more than one branch.
 * Expected strings are C++ literals, so a doubled backslash stands for a single one in the output.
 */
#include "runner/check/value_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "runner/golden/shown_text.h"

namespace runner {
namespace {

using namespace std::string_literals;

// Has no operator<<, so the number is shown; second is 7 so that its value differs from its
// position, 1.
enum class NumberedLevel { first, second = 7 };
enum class NamedColour { red };
std::ostream& operator<<(std::ostream& out, NamedColour) { return out << "NamedColour::red"; }
// Converts to int by itself, so it counts as streamable and takes that branch, not the one for
// enums.
enum UnscopedFlag { unscoped_zero, unscoped_one };

// Neither streamable, a range nor tuple-like, so it falls through to the last branch, which shows
// just its size.
struct OpaqueRecord {
  int a = 1;
  double b = 2;
};

// Streams an escape sequence and line ends, to show that what a type's own operator<< writes is
// escaped too.
struct LoudPrinter {};
std::ostream& operator<<(std::ostream& out, LoudPrinter) { return out << "\x1B[2Jcleared\r\n"; }

TEST(ValueText, TextsAreQuotedAndEscapedAsAGoldenDiffEscapes) {
  EXPECT_EQ(value_text("a b "s), "\"a b \"");
  EXPECT_EQ(value_text(std::string_view("a b")), "\"a b\"");
  EXPECT_EQ(value_text("literal"), "\"literal\"");
  const char* pointer = "pointed";
  EXPECT_EQ(value_text(pointer), "\"pointed\"");
  // A null char pointer has no text to read, so the word appears without quotes.
  const char* null_text = nullptr;
  EXPECT_EQ(value_text(null_text), "nullptr");
  EXPECT_EQ(value_text(""s), "\"\"");
  EXPECT_EQ(value_text("say \"hi\"\\"s), "\"say \\\"hi\\\"\\\\\"");
  EXPECT_EQ(value_text("\x1B[31m\r\t\n"s), "\"\\x1B[31m\\r\\t\\n\"");
  // Three fates in one text: the valid accented letter stays, the invisible direction mark U+202E
  // is escaped as a code point, and 0xFF, which is never valid UTF-8, as a byte.
  EXPECT_EQ(value_text("caf\xC3\xA9 \xE2\x80\xAE \xFF"s), "\"caf\xC3\xA9 \\u{202E} \\xFF\"");
  // The s suffix keeps the length, so the text goes on past its NUL; a plain literal would be cut
  // there.
  EXPECT_EQ(value_text("nul\0inside"s), "\"nul\\x00inside\"");
  // A character array is shown up to its first NUL, never past its end.
  const char buffer[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(value_text(buffer), "\"abcd\"");
}

TEST(ValueText, NoRawControlByteEverLeaves) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  // Sends the bytes along several routes: text, streamed output, range element, single character,
  // and map key and value.
  for (const std::string& text : {value_text(all), value_text(LoudPrinter{}), value_text(std::vector<std::string>{all}),
                                  value_text('\x1B'), value_text(std::map<std::string, std::string>{{all, all}})}) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      // Bytes from 0x80 up are allowed, as UTF-8 text needs them.
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << int(byte) << " in " << text;
    }
  }
  // Streamed output is escaped but gets no quotes around it.
  EXPECT_EQ(value_text(LoudPrinter{}), "\\x1B[2Jcleared\\r\\n");
}

TEST(ValueText, ALongTextKeepsItsStartAndEnd) {
  const std::string long_text = std::string(golden::shown_text_limit, 'a') + std::string(golden::shown_text_limit, 'b');
  const std::string shown = value_text(long_text);
  // The input is twice the limit; the 100 spare bytes leave room for the quotes and the marker.
  EXPECT_LT(shown.size(), golden::shown_text_limit + 100);
  EXPECT_TRUE(shown.starts_with("\"aaa")) << shown.substr(0, 10);
  EXPECT_TRUE(shown.ends_with("bbb\"")) << shown.substr(shown.size() - 10);
  // Twice the limit, less the one limit's worth kept, leaves exactly the limit to be counted as
  // left out.
  EXPECT_NE(shown.find("\" " + golden::left_out_marker(golden::shown_text_limit) + " \""), std::string::npos);
}

TEST(ValueText, CharactersAreQuotedInSingleQuotes) {
  EXPECT_EQ(value_text('a'), "'a'");
  EXPECT_EQ(value_text('\''), "'\\''");
  EXPECT_EQ(value_text('"'), "'\"'");
  EXPECT_EQ(value_text('\n'), "'\\n'");
  EXPECT_EQ(value_text('\x1B'), "'\\x1B'");
  // A single byte above ASCII is not complete UTF-8, so it is escaped; the same number as a
  // char32_t, checked next, is encoded as two bytes.
  EXPECT_EQ(value_text(static_cast<char>(0xE9)), "'\\xE9'");
  EXPECT_EQ(value_text(U'\u00E9'), "'\xC3\xA9'");
  EXPECT_EQ(value_text(L'x'), "'x'");
  EXPECT_EQ(value_text(static_cast<char32_t>(0xD800)), "55296");  // no character
  // Small integers are numbers, not characters.
  EXPECT_EQ(value_text(static_cast<unsigned char>(65)), "65");
  EXPECT_EQ(value_text(static_cast<signed char>(-3)), "-3");
}

TEST(ValueText, NumbersAndFlags) {
  EXPECT_EQ(value_text(42), "42");
  EXPECT_EQ(value_text(-7L), "-7");
  // The largest 64-bit unsigned value, which would come out as -1 if it passed through a signed
  // type.
  EXPECT_EQ(value_text(18446744073709551615ULL), "18446744073709551615");
  EXPECT_EQ(value_text(true), "true");
  EXPECT_EQ(value_text(false), "false");
  EXPECT_EQ(value_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(value_text(0.3), "0.3");
  EXPECT_EQ(value_text(1.0), "1");
  EXPECT_EQ(value_text(1e100), "1e+100");
  // Needs the float overload: widened to double first, the value would read 0.10000000149011612.
  EXPECT_EQ(value_text(0.1f), "0.1");
  EXPECT_EQ(value_text(-0.0), "-0");
  EXPECT_EQ(value_text(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(value_text(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(ValueText, EnumsByNameWhereTheTypeGivesOneElseByNumber) {
  EXPECT_EQ(value_text(NumberedLevel::second), "7");
  // The streamable branch is tested before the enum branch, so the name wins over the number.
  EXPECT_EQ(value_text(NamedColour::red), "NamedColour::red");
  EXPECT_EQ(value_text(unscoped_one), "1");
}

TEST(ValueText, RangesAndMapsNested) {
  EXPECT_EQ(value_text(std::vector<int>{1, 2, 3}), "{ 1, 2, 3 }");
  EXPECT_EQ(value_text(std::vector<int>{}), "{}");
  EXPECT_EQ(value_text(std::array<std::string, 2>{"a", "b"}), "{ \"a\", \"b\" }");
  EXPECT_EQ(value_text(std::vector<std::vector<int>>{{1}, {}, {2, 3}}), "{ { 1 }, {}, { 2, 3 } }");
  EXPECT_EQ(value_text(std::map<std::string, int>{{"a", 1}, {"b", 2}}), "{ \"a\": 1, \"b\": 2 }");
  EXPECT_EQ(value_text(std::map<int, std::vector<int>>{{1, {2}}}), "{ 1: { 2 } }");
  std::vector<int> many;
  for (int i = 0; i < 100; ++i) many.push_back(i);
  std::string expected = "{ 0";
  // Elements 0 to 31 are the 32 shown, which leaves 100 - 32 = 68 to be counted.
  for (int i = 1; i < 32; ++i) expected += ", " + std::to_string(i);
  EXPECT_EQ(value_text(many), expected + ", ... 68 more }");
}

TEST(ValueText, OptionalsPairsTuplesAndVariants) {
  // An engaged optional reads apart from the plain value it holds.
  EXPECT_EQ(value_text(std::optional<int>{}), "none");
  EXPECT_EQ(value_text(std::optional<int>{8080}), "some(8080)");
  EXPECT_NE(value_text(std::optional<int>{8080}), value_text(8080));
  EXPECT_EQ(value_text(std::nullopt), "none");
  EXPECT_EQ(value_text(std::optional<std::string>{"x"}), "some(\"x\")");
  EXPECT_EQ(value_text(std::pair<int, std::string>{1, "one"}), "(1, \"one\")");
  EXPECT_EQ(value_text(std::tuple<int, char, bool>{1, 'c', true}), "(1, 'c', true)");
  EXPECT_EQ(value_text(std::tuple<>{}), "()");
  EXPECT_EQ(value_text(std::variant<int, std::string>{"held"}), "\"held\"");
  EXPECT_EQ(value_text(std::variant<int, std::string>{3}), "3");
}

TEST(ValueText, PointersAsAddressesOrNullptr) {
  int target = 0;
  const std::string address = value_text(&target);
  EXPECT_TRUE(address.starts_with("0x")) << address;
  // The search starts at index 2, past the 0x prefix, whose x is no hex digit.
  EXPECT_EQ(address.find_first_not_of("0123456789abcdef", 2), std::string::npos) << address;
  int* null_pointer = nullptr;
  EXPECT_EQ(value_text(null_pointer), "nullptr");
  EXPECT_EQ(value_text(nullptr), "nullptr");
  const auto owned = std::make_unique<int>(3);
  // An address changes from run to run, so the owner's text is compared with that of the raw
  // pointer.
  EXPECT_EQ(value_text(owned), value_text(owned.get()));
  EXPECT_EQ(value_text(std::shared_ptr<int>()), "nullptr");
  EXPECT_EQ(value_text(std::unique_ptr<OpaqueRecord>()), "nullptr");
}

TEST(ValueText, PathsBytesAndObjectsWithoutAnOutputOperator) {
  // A path is streamable and also a range of paths, so its own branch has to come first; treated
  // as a range it would recurse without end.
  EXPECT_EQ(value_text(std::filesystem::path("dir/a b.txt")), "\"dir/a b.txt\"");
  EXPECT_EQ(value_text(std::byte{65}), "[65]");
  const std::byte bytes[] = {std::byte{104}, std::byte{105}, std::byte{10}};
  EXPECT_EQ(value_text(std::span<const std::byte>(bytes)), "[104, 105, 10]");
  EXPECT_EQ(value_text(std::vector<std::byte>{}), "[]");
  // Alignment padding makes the size depend on the platform, so it is computed here.
  EXPECT_EQ(value_text(OpaqueRecord{}), "<" + std::to_string(sizeof(OpaqueRecord)) + "-byte object>");
}

}  // namespace
}  // namespace runner
