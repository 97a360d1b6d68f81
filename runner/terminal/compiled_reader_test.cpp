/*
 * Feeds small compiled terminal descriptions, built in memory, to the reader and compares what
 * comes back. A test fills a DescriptionBuilder, turns it into bytes and, where it needs an
 * unusual file, patches a header field or string offset in them. Valid input mostly goes through
 * read_ok, while the rejection tests call the reader directly and compare the exact error text.
 * Together they fix the section limits, the padding, the markers for absent values and which of
 * two faults is reported.
 */
#include "runner/terminal/compiled_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "tests/support/description_builder.h"

namespace runner {
namespace {

using test_support::DescriptionBuilder;
using test_support::put_u16;
namespace field = test_support::field;

DescriptionBuilder colour_terminal() {
  DescriptionBuilder builder;
  builder.names = "fixture-256|fixture|a colour terminal";
  builder.boolean("am").boolean("bce");
  builder.number("cols", 80).number("colors", 256);
  builder.string("sgr0", "\x1b[m").string("setaf", "\x1b[38;5;%p1%dm").string("setab", "\x1b[48;5;%p1%dm");
  return builder;
}

// After a failed read this records the failure and hands back an empty description, so the test
// goes on and a later at() on a missing capability throws. The streamed error() is evaluated only
// when the expectation fails.
TerminalDescription read_ok(const std::string& bytes) {
  auto result = read_compiled_description(bytes);
  EXPECT_TRUE(result.ok()) << result.error();
  return result.ok() ? result.value() : TerminalDescription{};
}

TEST(CompiledReader, ReadsNamesBooleansNumbersAndStrings) {
  const auto description = read_ok(colour_terminal().bytes());
  EXPECT_EQ(description.names, (std::vector<std::string>{"fixture-256", "fixture", "a colour terminal"}));
  EXPECT_EQ(description.booleans, (std::map<std::string, bool, std::less<>>{{"am", true}, {"bce", true}}));
  EXPECT_EQ(description.numbers,
            (std::map<std::string, std::uint32_t, std::less<>>{{"cols", 80}, {"colors", 256}}));
  EXPECT_EQ(description.strings.at("setaf"), "\x1b[38;5;%p1%dm");
  EXPECT_EQ(description.strings.at("sgr0"), "\x1b[m");
  EXPECT_EQ(description.strings.size(), 3u);
}

// Positions written by hand, independent of the name table the builder uses.
TEST(CompiledReader, NamesTheCapabilitiesTheRunnerUsesByPosition) {
  // Apart from bell, each string holds its own name, so a name table shifted by one entry shows up
  // as a name paired with the wrong text. Slots left at nullopt must not appear in the maps at
  // all.
  DescriptionBuilder builder;
  builder.numbers.assign(14, std::nullopt);
  builder.numbers[13] = 8;
  builder.strings.assign(361, std::nullopt);
  builder.strings[1] = "\a";
  builder.strings[39] = "sgr0";
  builder.strings[131] = "sgr";
  builder.strings[297] = "op";
  builder.strings[359] = "setaf";
  builder.strings[360] = "setab";
  const auto description = read_ok(builder.bytes());
  EXPECT_EQ(description.numbers, (std::map<std::string, std::uint32_t, std::less<>>{{"colors", 8}}));
  EXPECT_EQ(description.strings, (std::map<std::string, std::string, std::less<>>{{"bell", "\a"},
                                                                                  {"sgr0", "sgr0"},
                                                                                  {"sgr", "sgr"},
                                                                                  {"op", "op"},
                                                                                  {"setaf", "setaf"},
                                                                                  {"setab", "setab"}}));
}

struct HeaderCase {
  const char* what;
  std::function<void(std::string&)> corrupt;
  std::string_view error;  ///< empty: the file is accepted
};

// The magic is reported in octal: the bytes 0x7F and 'E' read little-endian give 0x457F, which is
// 42577. Size fields are signed 16-bit, so 0xFFFE is -2 and refused as negative, while 0xFFFF is
// -1 and counts as 0. Cases with two faults fix the order of the checks: negative fields, then the
// names size, then booleans before numbers.
TEST(CompiledReader, ChecksTheHeader) {
  const HeaderCase cases[] = {
      {"ELF magic", [](std::string& b) { b[0] = '\x7f', b[1] = 'E'; }, "invalid magic number, found 42577"},
      {"zero magic", [](std::string& b) { put_u16(b, field::magic, 0); }, "invalid magic number, found 0"},
      {"byte-swapped magic", [](std::string& b) { put_u16(b, field::magic, 0x1A01); },
       "invalid magic number, found 15001"},
      {"names size -2", [](std::string& b) { put_u16(b, field::names_size, 0xFFFE); },
       "incompatible file: length fields must be  >= -1"},
      {"table size -32768", [](std::string& b) { put_u16(b, field::table_size, 0x8000); },
       "incompatible file: length fields must be  >= -1"},
      // each field is checked as soon as it is read, before the counts are judged
      {"too many booleans, then a negative field",
       [](std::string& b) { put_u16(b, field::boolean_count, 45), put_u16(b, field::number_count, 0xFFF0); },
       "incompatible file: length fields must be  >= -1"},
      {"names size 0", [](std::string& b) { put_u16(b, field::names_size, 0); },
       "incompatible file: names field must be at least 1 byte wide"},
      {"names size -1 is 0", [](std::string& b) { put_u16(b, field::names_size, 0xFFFF); },
       "incompatible file: names field must be at least 1 byte wide"},
      {"names size before the counts",
       [](std::string& b) { put_u16(b, field::names_size, 0), put_u16(b, field::boolean_count, 45); },
       "incompatible file: names field must be at least 1 byte wide"},
      {"45 booleans", [](std::string& b) { put_u16(b, field::boolean_count, 45); },
       "incompatible file: more booleans than expected"},
      {"booleans before numbers",
       [](std::string& b) { put_u16(b, field::boolean_count, 45), put_u16(b, field::number_count, 40); },
       "incompatible file: more booleans than expected"},
      {"40 numbers", [](std::string& b) { put_u16(b, field::number_count, 40); },
       "incompatible file: more numbers than expected"},
      {"415 string offsets", [](std::string& b) { put_u16(b, field::offset_count, 415); },
       "incompatible file: more string offsets than expected"},
      {"names not UTF-8", [](std::string& b) { b[12] = '\xff'; }, "input not utf-8"},
      {"names not terminated", [](std::string& b) { b[12 + 5] = 'x'; },
       "incompatible file: missing null terminator for names section"},
  };
  for (const auto& c : cases) {
    DescriptionBuilder builder;
    // Five letters after the 12-byte header put the first name byte at offset 12 and the
    // terminator at 12 + 5 = 17, the two positions that the last cases overwrite.
    builder.names = "abcde";
    std::string bytes = builder.bytes();
    c.corrupt(bytes);
    const auto result = read_compiled_description(bytes);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
  }
}

// The limits are inclusive: 44, 39 and 414 pass here, while ChecksTheHeader refuses 45, 40 and
// 415. As every slot holds a value, the map sizes also show that no two positions of a section
// share a name.
TEST(CompiledReader, AcceptsTheLargestCountsAndMinusOne) {
  DescriptionBuilder full;
  full.booleans.assign(44, 1);
  full.numbers.assign(39, 7);
  full.strings.assign(414, std::string("s"));
  const auto description = read_ok(full.bytes());
  EXPECT_EQ(description.booleans.size(), 44u);
  EXPECT_EQ(description.numbers.size(), 39u);
  EXPECT_EQ(description.strings.size(), 414u);

  // -1 in a count means none: nothing of that section is read
  DescriptionBuilder none;
  none.names = "x";  // names size 2: no padding either way
  std::string bytes = none.bytes();
  for (auto f : {field::boolean_count, field::number_count, field::offset_count, field::table_size})
    put_u16(bytes, f, 0xFFFF);
  const auto empty = read_ok(bytes);
  EXPECT_EQ(empty.names, std::vector<std::string>{"x"});
  EXPECT_TRUE(empty.booleans.empty() && empty.numbers.empty() && empty.strings.empty());
}

// Positions 0 and 4 hold 1 and become bw and xenl. The bytes 0, 2 and 0xFF leave no entry, not one
// set to false, so the presence of the key is what counts.
TEST(CompiledReader, KeepsOnlyBooleansThatAreOne) {
  DescriptionBuilder builder;
  builder.booleans = {1, 0, 2, 0xFF, 1};
  const auto description = read_ok(builder.bytes());
  EXPECT_EQ(description.booleans, (std::map<std::string, bool, std::less<>>{{"bw", true}, {"xenl", true}}));
}

// The names size includes the terminator, so "ab" counts 3 and "abc" counts 4. With one boolean,
// "ab" gives 3 + 1 = 4 and no padding, while "abc" gives 4 + 1 = 5 and one padding byte before the
// numbers. Misjudging it shifts the numbers by a byte, and cols is no longer 132.
TEST(CompiledReader, SkipsThePaddingByteOnlyAfterAnOddLength) {
  for (const std::size_t booleans : {0u, 1u, 2u, 3u}) {
    for (const std::string names : {"ab", "abc"}) {
      DescriptionBuilder builder;
      builder.names = names;
      builder.booleans.assign(booleans, 0);
      builder.number("cols", 132);
      EXPECT_EQ(read_ok(builder.bytes()).numbers.at("cols"), 132u) << names << " " << booleans;
    }
  }
}

// As signed values 0xFFFE and 0x8000 would be negative, yet they come back as 65534 and 32768. The
// empty slot at position 1 is missing from the map, while the explicit 0 at position 4 stays as a
// real value.
TEST(CompiledReader, ReadsSixteenBitNumbersUnsigned) {
  DescriptionBuilder builder;
  builder.numbers = {80, std::nullopt, 0xFFFE, 0x8000, 0};
  const auto numbers = read_ok(builder.bytes()).numbers;
  EXPECT_EQ(numbers, (std::map<std::string, std::uint32_t, std::less<>>{
                         {"cols", 80}, {"lines", 0xFFFE}, {"lm", 0x8000}, {"xmc", 0}}));
}

TEST(CompiledReader, ReadsThirtyTwoBitNumbers) {
  DescriptionBuilder builder = colour_terminal();
  builder.magic = test_support::magic_32bit;
  // The second call for colors replaces the 256 set by colour_terminal. The low 16 bits of
  // 0x1000000 are all 0, so a reader that took only half of each number would lose it.
  builder.number("colors", 0x1000000).number("pairs", 0xFFFFFFFE).number("it", 0xFFFF);
  const auto numbers = read_ok(builder.bytes()).numbers;
  EXPECT_EQ(numbers.at("colors"), 0x1000000u);
  EXPECT_EQ(numbers.at("pairs"), 0xFFFFFFFEu);
  EXPECT_EQ(numbers.at("it"), 0xFFFFu);  // -1 only in the full width means absent

  builder.numbers[13] = std::nullopt;  // all 32 bits set
  EXPECT_FALSE(read_ok(builder.bytes()).numbers.contains("colors"));
}

TEST(CompiledReader, StringOffsetsMarkAbsentAndCancelledCapabilities) {
  DescriptionBuilder builder;
  builder.strings = {std::string("\t"), std::string("\a"), std::string("\r")};
  std::string bytes = builder.bytes();
  const auto offsets = builder.offsets_offset();
  put_u16(bytes, offsets, 0xFFFE);      // cbt: present and empty
  put_u16(bytes, offsets + 2, 0xFFFF);  // bell: absent
  const auto strings = read_ok(bytes).strings;
  EXPECT_EQ(strings, (std::map<std::string, std::string, std::less<>>{{"cbt", ""}, {"cr", "\r"}}));
}

// A string runs from its offset to the next NUL, wherever in the table it starts. Offset 1 skips
// the escape byte of cbt, which leaves "[Z".
TEST(CompiledReader, StringsMayShareTheTable) {
  DescriptionBuilder builder;
  builder.strings = {std::string("\x1b[Z"), std::string("x")};
  std::string bytes = builder.bytes();
  put_u16(bytes, builder.offsets_offset() + 2, 1);  // bell points into the middle of cbt
  EXPECT_EQ(read_ok(bytes).strings.at("bell"), "[Z");
}

struct StringTableCase {
  const char* what;
  std::uint16_t bell_offset;
  std::string_view error;
};

// Offset 3 starts at "cd" and finds no NUL. Offset 5 equals the size and leaves nothing to search,
// so it gets the same text, while 6 is already past the end. 0x8000 is no marker for an absent
// string: it is refused like the other offsets beyond the table.
TEST(CompiledReader, RejectsStringsOutsideTheTable) {
  // table: "ab\0" then "cd" without a terminator, declared size 5
  const StringTableCase cases[] = {
      {"no NUL before the table ends", 3, "invalid file: missing NUL in string_table"},
      {"offset at the declared size", 5, "invalid file: missing NUL in string_table"},
      {"offset beyond the declared size", 6, "invalid file: string offset beyond the string table"},
      {"offset far beyond", 0x7FFF, "invalid file: string offset beyond the string table"},
      {"negative offset", 0x8000, "invalid file: string offset beyond the string table"},
  };
  for (const auto& c : cases) {
    DescriptionBuilder builder;
    builder.strings = {std::string("ab")};
    std::string bytes = builder.bytes();
    put_u16(bytes, field::offset_count, 2);
    put_u16(bytes, field::table_size, 5);
    const auto offsets = builder.offsets_offset();
    // The explicit length is needed, because a plain C string would end at its first NUL and
    // insert nothing. The new bytes go in behind the first offset, so the position in offsets
    // stays valid.
    bytes.insert(offsets + 2, "\0\0", 2);
    put_u16(bytes, offsets + 2, c.bell_offset);
    bytes += "cd";
    const auto result = read_compiled_description(bytes);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
  }
}

// The size is checked before strings are looked up: the last string has lost its NUL as well, yet
// the error names the short table.
TEST(CompiledReader, RejectsAStringTableShorterThanDeclared) {
  DescriptionBuilder builder = colour_terminal();
  std::string bytes = builder.bytes();
  bytes.pop_back();
  const auto result = read_compiled_description(bytes);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "invalid file: string table shorter than its declared size");
}

// Every proper prefix of a valid file fails with an end-of-file text; none reads past the end.
// The names are read leniently, so a cut inside them shows up as the missing terminator.
TEST(CompiledReader, FailsOnEveryTruncation) {
  for (const auto magic : {test_support::magic_16bit, test_support::magic_32bit}) {
    DescriptionBuilder builder = colour_terminal();
    builder.magic = magic;
    builder.names = "odd";  // names size 4 + 2 booleans: the padding byte is absent
    builder.booleans.push_back(0);
    const std::string bytes = builder.bytes();
    ASSERT_TRUE(read_compiled_description(bytes).ok());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      const auto result = read_compiled_description(std::string_view(bytes).substr(0, length));
      ASSERT_FALSE(result.ok()) << "prefix of " << length << " bytes";
      // The expected text depends on where the cut falls: from byte 12 up to the numbers one text,
      // in the header, numbers and offsets another. A cut exactly at the start of the table
      // already counts as a short table, hence the >= below.
      const bool single_byte = length >= 12 && length < builder.numbers_offset();
      const bool in_table = length >= builder.offsets_offset() + builder.strings.size() * 2;
      const std::string expected = single_byte ? "end of file"
                                   : in_table  ? "invalid file: string table shorter than its declared size"
                                               : "unexpected end of file";
      EXPECT_EQ(result.error(), expected) << "prefix of " << length << " bytes";
    }
  }
}

TEST(CompiledReader, StopsAfterTheStringTable) {
  DescriptionBuilder builder = colour_terminal();
  builder.extended = "\x01\x02 extended capabilities are not read";
  const std::string bytes = builder.bytes();
  std::istringstream in(bytes);
  ASSERT_TRUE(read_compiled_description(in).ok());
  EXPECT_EQ(static_cast<std::size_t>(in.tellg()), bytes.size() - builder.extended.size());
}

// The 100 declared bytes are not in the file, so fetching the table regardless of the offset count
// would fail as too short.
TEST(CompiledReader, WithoutStringOffsetsReadsNoTable) {
  DescriptionBuilder builder;
  builder.number("colors", 8);
  std::string bytes = builder.bytes();
  put_u16(bytes, field::table_size, 100);  // declared, but no offsets refer to it
  const auto description = read_ok(bytes);
  EXPECT_TRUE(description.strings.empty());
  EXPECT_EQ(description.numbers.at("colors"), 8u);
}

// Empty parts are kept: "a||b|" has three bars and gives four names, the last one empty. An empty
// names field still yields one empty name.
TEST(CompiledReader, SplitsNamesAtBars) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {""}},
      {"solo", {"solo"}},
      {"a||b|", {"a", "", "b", ""}},
      {"caf\xc3\xa9|x", {"caf\xc3\xa9", "x"}},
  };
  for (const auto& [names, expected] : cases) {
    DescriptionBuilder builder;
    builder.names = names;
    EXPECT_EQ(read_ok(builder.bytes()).names, expected) << names;
  }
}

}  // namespace
}  // namespace runner
