#include "runner/terminal/capability_names.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/support/scratch_directory.h"
#include "runner/terminal/compiled_reader.h"
#include "tests/support/description_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

// The name table is checked against ncurses' own tools, used here only as an outside oracle:
// infocmp names the capabilities of a file that sets every position, and tic places every name
// of the table where the format puts it.

namespace runner {
namespace {

using test_support::DescriptionBuilder;
using platform::test_support::ScratchDirectory;

std::string program(std::string_view name) {
  const auto path = platform::test_support::find_program(name);
  if (!path) throw std::runtime_error(std::string(name) + " is not installed (Debian package ncurses-bin)");
  return *path;
}

std::string string_value(std::size_t position) { return "S" + std::to_string(position); }

// Every boolean true, number i as i + 1, string i as "S<i>".
DescriptionBuilder every_capability() {
  DescriptionBuilder builder;
  builder.names = "allcaps|every predefined capability";
  builder.booleans.assign(boolean_capability_count, 1);
  for (std::size_t i = 0; i < number_capability_count; ++i) builder.numbers.emplace_back(i + 1);
  for (std::size_t i = 0; i < string_capability_count; ++i) builder.strings.emplace_back(string_value(i));
  return builder;
}

struct Named {
  std::map<std::size_t, std::string> booleans, numbers, strings;  // position -> name
};

// Reads "infocmp -1 -sd" output, which lists capabilities in the order of the compiled file.
Named parse_infocmp(const std::string& text) {
  static const std::regex number_line(R"(\t([A-Za-z0-9_]+)#(\d+),)");
  static const std::regex string_line(R"(\t([A-Za-z0-9_]+)=(.*),)");
  static const std::regex boolean_line(R"(\t([A-Za-z0-9_]+),)");
  static const std::regex counted_value(R"(S(\d+))");
  Named named;
  std::size_t next_boolean = 0;
  std::size_t last_string = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, number_line)) {
      named.numbers[std::stoul(m[2]) - 1] = m[1];
    } else if (std::regex_match(line, m, string_line)) {
      // infocmp rewrites acsc, so a value that is not ours sits after its predecessor
      const std::string value = m[2];
      std::smatch v;
      last_string = std::regex_match(value, v, counted_value) ? std::stoul(v[1]) : last_string + 1;
      named.strings[last_string] = m[1];
    } else if (std::regex_match(line, m, boolean_line)) {
      named.booleans[next_boolean++] = m[1];
    }
  }
  return named;
}

template <std::size_t N>
void expect_names(const std::map<std::size_t, std::string>& seen, const std::array<CapabilityName, N>& table,
                  bool long_names, const char* kind) {
  for (const auto& [position, name] : seen) {
    ASSERT_LT(position, N) << kind;
    EXPECT_EQ(long_names ? table[position].long_name : table[position].short_name, name)
        << kind << " position " << position;
  }
}

TEST(CapabilityNames, MatchInfocmpAtEveryPosition) {
  ScratchDirectory scratch;
  scratch.write("a/allcaps", every_capability().bytes());
  const auto infocmp = program("infocmp");

  const auto long_run = e2e::run_program(infocmp, {"-1", "-sd", "-L", "-A", scratch.str(), "allcaps"});
  ASSERT_EQ(long_run.exit_status, 0) << long_run.err;
  const Named long_names = parse_infocmp(long_run.out);
  // With long names infocmp shows every position, the obsolete termcap ones included.
  EXPECT_EQ(long_names.booleans.size(), boolean_capability_count);
  EXPECT_EQ(long_names.numbers.size(), number_capability_count);
  EXPECT_EQ(long_names.strings.size(), string_capability_count);
  expect_names(long_names.booleans, boolean_capabilities, true, "boolean");
  expect_names(long_names.numbers, number_capabilities, true, "number");
  expect_names(long_names.strings, string_capabilities, true, "string");

  const auto short_run = e2e::run_program(infocmp, {"-1", "-sd", "-A", scratch.str(), "allcaps"});
  ASSERT_EQ(short_run.exit_status, 0) << short_run.err;
  const Named short_names = parse_infocmp(short_run.out);
  // Short names leave out most obsolete termcap capabilities; all others must be there.
  EXPECT_GE(short_names.booleans.size(), 37u);
  EXPECT_GE(short_names.numbers.size(), 33u);
  EXPECT_GE(short_names.strings.size(), 394u);
  expect_names(short_names.booleans, boolean_capabilities, false, "boolean");
  expect_names(short_names.numbers, number_capabilities, false, "number");
  expect_names(short_names.strings, string_capabilities, false, "string");
}

TEST(CapabilityNames, TicStoresEachShortNameAtItsPosition) {
  ScratchDirectory scratch;
  std::string source = "allcaps|every predefined capability,\n";
  // Appended piece by piece: g++ 12 at -O3 misreads `"\t" + std::string(...)` as an
  // overlapping copy (-Wrestrict).
  const auto entry = [&](std::string_view name, std::string_view separator, const std::string& value) {
    source += '\t';
    source += name;
    source += separator;
    source += value;
    source += ",\n";
  };
  for (const auto& c : boolean_capabilities) entry(c.short_name, "", "");
  for (std::size_t i = 0; i < number_capability_count; ++i)
    entry(number_capabilities[i].short_name, "#", std::to_string(i + 1));
  for (std::size_t i = 0; i < string_capability_count; ++i)
    entry(string_capabilities[i].short_name, "=", string_value(i));
  const auto source_path = scratch.write("allcaps.src", source);
  const auto compiled = scratch.path() / "compiled";
  const auto tic = e2e::run_program(program("tic"), {"-o", compiled.string(), source_path});
  ASSERT_EQ(tic.exit_status, 0) << tic.err;

  auto description = read_compiled_description(e2e::read_file((compiled / "a" / "allcaps").string()));
  ASSERT_TRUE(description.ok()) << description.error();
  const auto& d = description.value();
  // From terminfo source tic writes the standard capabilities only: the trailing obsolete
  // termcap ones ("OT" names) and box1/meml/memu are left out, so their names rest on infocmp.
  const auto obsolete = [](const CapabilityName& c) {
    return c.short_name.starts_with("OT") || c.short_name == "box1" || c.short_name.starts_with("mem");
  };
  for (std::size_t i = 0; i < boolean_capability_count; ++i) {
    if (!obsolete(boolean_capabilities[i])) {
      EXPECT_TRUE(d.booleans.contains(boolean_capabilities[i].key())) << boolean_capabilities[i].short_name;
    }
  }
  for (std::size_t i = 0; i < number_capability_count; ++i) {
    if (obsolete(number_capabilities[i])) continue;
    const auto found = d.numbers.find(number_capabilities[i].key());
    ASSERT_NE(found, d.numbers.end()) << i;
    EXPECT_EQ(found->second, i + 1) << number_capabilities[i].short_name;
  }
  for (std::size_t i = 0; i < string_capability_count; ++i) {
    if (obsolete(string_capabilities[i])) continue;
    const auto found = d.strings.find(string_capabilities[i].key());
    ASSERT_NE(found, d.strings.end()) << i;
    // tic appends the line-drawing pairs it derives from box1 to acsc
    if (string_capabilities[i].short_name == "acsc") {
      EXPECT_TRUE(found->second.starts_with(string_value(i))) << found->second;
    } else {
      EXPECT_EQ(found->second, string_value(i)) << string_capabilities[i].short_name;
    }
  }
}

TEST(CapabilityNames, KeysAreUniqueWithinEachKind) {
  const auto unique = [](const auto& table) {
    std::set<std::string_view> keys;
    for (const auto& c : table) keys.insert(c.key());
    return keys.size() == table.size();
  };
  EXPECT_TRUE(unique(boolean_capabilities));
  EXPECT_TRUE(unique(number_capabilities));
  EXPECT_TRUE(unique(string_capabilities));
  EXPECT_EQ(string_capabilities[1].key(), "bell");
  EXPECT_EQ(number_capabilities[13].key(), "colors");
}

}  // namespace
}  // namespace runner
