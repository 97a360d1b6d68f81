/*
 * Checks path spellings, the per-thread list of a case, and both directions of a pattern
 * placeholder: writing `[NAME]` for a match and accepting a match where `[NAME]` stands. The test
 * that registers names clears the list first and last, because the list belongs to the thread and
 * outlives a single test. The others pass lists of their own.
 */
#include "runner/golden/placeholders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "runner/golden/pattern_match.h"

namespace runner::golden {
namespace {

bool has(const std::vector<std::string>& spellings, const std::string& one) {
  return std::find(spellings.begin(), spellings.end(), one) != spellings.end();
}

TEST(PathSpellings, EveryFormAToolMayPrint) {
  const struct {
    const char* path;
    std::vector<std::string> expected;
  } table[] = {
      {"/tmp/.tmpAb", {"/tmp/.tmpAb", "\\tmp\\.tmpAb", "Z:\\tmp\\.tmpAb", "Z:/tmp/.tmpAb", "z:\\tmp\\.tmpAb",
                       "Z:\\\\tmp\\\\.tmpAb", "\\\\tmp\\\\.tmpAb"}},
      {"C:\\Users\\me\\Temp\\x", {"C:\\Users\\me\\Temp\\x", "C:/Users/me/Temp/x", "c:\\Users\\me\\Temp\\x",
                                   "C:\\\\Users\\\\me\\\\Temp\\\\x"}},
      {"Z:\\tmp\\h", {"Z:\\tmp\\h", "/tmp/h", "Z:/tmp/h", "Z:\\\\tmp\\\\h"}},
      {"\\\\?\\C:\\a", {"C:\\a", "C:/a", "C:\\\\a"}},
  };
  for (const auto& row : table) {
    const std::vector<std::string> spellings = path_spellings(row.path);
    for (const std::string& one : row.expected) EXPECT_TRUE(has(spellings, one)) << row.path << " lacks " << one;
    // Compares lengths alone, so the order among spellings of equal length is left open.
    EXPECT_TRUE(std::is_sorted(spellings.begin(), spellings.end(),
                               [](const std::string& a, const std::string& b) { return a.size() > b.size(); }));
  }
}

TEST(RestorePlaceholders, LongestSpellingFirst) {
  // `C:\h` is also the start of the ZIX path, and HOME is listed first. Replacing in list order
  // would give `[HOME]\zix.exe`, so length has to decide across placeholders too.
  const Placeholders placeholders{{"HOME", path_spellings("C:\\h")}, {"ZIX", {"C:\\h\\zix.exe"}}};
  EXPECT_EQ(restore_placeholders("run C:\\h\\zix.exe in C:/h, {\"d\":\"C:\\\\h\"}", placeholders),
            "run [ZIX] in [HOME], {\"d\":\"[HOME]\"}");
}

TEST(CasePlaceholders, BelongToTheThreadAndAreReplacedByName) {
  clear_case_placeholders();
  add_case_placeholder("T", {"one"});
  add_case_placeholder("T", {"two", ""});
  ASSERT_EQ(case_placeholders().size(), 1u);
  EXPECT_EQ(case_placeholders()[0].spellings, std::vector<std::string>{"two"});
  // Set to 1 so that the 0 expected below can come only from the other thread.
  std::size_t other_thread_sees = 1;
  std::thread([&] { other_thread_sees = case_placeholders().size(); }).join();
  EXPECT_EQ(other_thread_sees, 0u);
  clear_case_placeholders();
  EXPECT_TRUE(case_placeholders().empty());
}

Placeholder pattern_placeholder(const std::string& name, std::string_view expression) {
  auto compiled = text::LinearRegex::compile(expression);
  // std::get throws if compile returned something other than a regex, so a bad expression fails
  // the test that uses it.
  return {name, {}, std::get<text::LinearRegex>(std::move(compiled))};
}

TEST(PatternPlaceholders, UpdatesWriteEachMatchAsItsNameLineByLine) {
  const Placeholders placeholders = {pattern_placeholder("ID", "id-[0-9]+"), pattern_placeholder("N", "[0-9]+")};
  // The first match at each place wins; of equal starts, the first pattern.
  EXPECT_EQ(restore_placeholders("id-12 and 7\nid-\n", placeholders), "[ID] and [N]\nid-\n");
  // No match spans a line feed, and a line without one keeps its end.
  EXPECT_EQ(restore_placeholders("1\n2", placeholders), "[N]\n[N]");
  // `x*` can match empty text anywhere in this line, and such a match must not insert `[E]`.
  EXPECT_EQ(restore_placeholders("no digits", {pattern_placeholder("E", "x*")}), "no digits");
  EXPECT_EQ(restore_placeholders("12", {}), "12");
  const std::vector<PatternMatch> found = pattern_matches("id-12 and 7", placeholders);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].by->name, "ID");
  // Offsets count from the start of the line, not from the previous match: ten characters stand
  // before the `7`.
  EXPECT_EQ(found[1].begin, 10u);
}

TEST(PatternPlaceholders, TheNameMatchesAnyMatchAndTheTextItselfStillMatches) {
  const Placeholders placeholders = {pattern_placeholder("N", "[0-9]+")};
  EXPECT_EQ(restore_placeholders("took 15 ms [..]\n", placeholders), "took [N] ms [[..]]\n");
  EXPECT_TRUE(text_matches("took [N] ms\n", "took 15 ms\n", placeholders));
  EXPECT_TRUE(text_matches("took 15 ms\n", "took 15 ms\n", placeholders));
  EXPECT_TRUE(text_matches("took 15 ms [..]\n", "took 15 ms now\n", placeholders));
  // Registering a pattern does not loosen a golden line that spells out its number: `15` still
  // refuses `16`, and only `[N]` accepts both.
  EXPECT_FALSE(text_matches("took 15 ms\n", "took 16 ms\n", placeholders));
  EXPECT_FALSE(text_matches("took [N] ms\n", "took some ms\n", placeholders));
}

}  // namespace
}  // namespace runner::golden
