// The suite's registry as the executable holds it, checked against the suite's source text as
// it stands now: an edit that moves a case without the positions being recorded again fails.
// The cases are those whose registration marks the source holds; the nine specified cases must
// be among them, in their specified order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "runner/run/register.h"
#include "tests/support/golden_cases.h"
#include "runner/cases/paths.h"
#include "tests/golden_zix/zix_suite.h"

namespace {

std::string suite_source() {
  std::string source;
  const std::string path = runner::cases::join_path(golden::project_dir(), "tests/golden_zix.cpp");
  if (auto error = platform::read_whole_file(path, source))
    ADD_FAILURE() << path << ": " << error->describe();
  return source;
}

// The names of the cases registered at the start of a line of the source, in source order.
std::vector<std::string> registered_in_source(const std::string& source) {
  std::vector<std::string> names;
  const std::string mark = "\nRUNNER_TEST(";
  for (std::size_t at = source.find(mark); at != std::string::npos; at = source.find(mark, at + 1)) {
    const std::size_t name_at = at + mark.size();
    names.push_back(source.substr(name_at, source.find(',', name_at) - name_at));
  }
  return names;
}

struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};

// Where `name` stands after its registration mark, found by searching the whole text.
std::vector<Position> positions_in(const std::string& source, const std::string& name) {
  std::vector<Position> found;
  const std::string mark = "RUNNER_TEST(" + name + ",";
  for (std::size_t at = source.find(mark); at != std::string::npos; at = source.find(mark, at + 1)) {
    const std::size_t name_at = at + mark.size() - name.size() - 1;
    const std::size_t line_start =
        source.rfind('\n', at) == std::string::npos ? 0 : source.rfind('\n', at) + 1;
    if (line_start != at) continue;  // a mark counts only at the start of its line
    found.push_back(
        {static_cast<std::size_t>(std::count(source.begin(), source.begin() + static_cast<long>(at), '\n')) +
             1,
         name_at - line_start + 1});
  }
  return found;
}

TEST(GoldenRegistry, HoldsTheCasesOfTheSourceInNameOrderWithTheirCommonValues) {
  const std::vector<const runner::CaseDescriptor*> cases = runner::registered_cases();
  std::vector<std::string> expected = registered_in_source(suite_source());
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names;
  for (const auto* c : cases) names.emplace_back(c->name);
  EXPECT_EQ(names, expected);
  // The specified nine are there, in the order in which the source defines them, with the values
  // common to all of them.
  std::vector<std::string> specified_in_source;
  for (const std::string& name : registered_in_source(suite_source()))
    if (std::find_if(e2e::specified_golden_cases.begin(), e2e::specified_golden_cases.end(),
                     [&](const char* n) { return name == "golden_" + std::string(n); }) !=
        e2e::specified_golden_cases.end())
      specified_in_source.push_back(name.substr(7));
  EXPECT_EQ(specified_in_source, std::vector<std::string>(e2e::specified_golden_source_order.begin(),
                                                          e2e::specified_golden_source_order.end()));
  for (const auto* c : cases) {
    if (std::find(specified_in_source.begin(), specified_in_source.end(), c->name.substr(7)) ==
        specified_in_source.end())
      continue;  // a case added since may differ
    SCOPED_TRACE(std::string(c->name));
    EXPECT_FALSE(c->ignore);
    EXPECT_FALSE(c->ignore_message.has_value());
    EXPECT_EQ(c->should_panic.form, runner::ShouldPanic::Form::not_expected);
    EXPECT_FALSE(c->build_fails);
    EXPECT_FALSE(c->build_only);
    EXPECT_EQ(c->case_kind, runner::CaseKind::integration);
    EXPECT_EQ(c->case_function.kind, runner::CaseFunction::Kind::test);
    EXPECT_NE(c->case_function.test, nullptr);
    EXPECT_EQ(c->source_path, "tests/golden_zix.cpp");
  }
}

TEST(GoldenRegistry, RecordedPositionsMatchTheSourceAsItStandsNow) {
  const std::string source = suite_source();
  const std::vector<std::string> source_order = registered_in_source(source);
  ASSERT_FALSE(source_order.empty());
  std::size_t previous_line = 0;
  for (const std::string& name : source_order) {
    SCOPED_TRACE(name);
    const auto cases = runner::registered_cases();
    const auto it = std::find_if(cases.begin(), cases.end(), [&](const auto* c) { return c->name == name; });
    ASSERT_NE(it, cases.end());
    const runner::CaseDescriptor& c = **it;
    const std::vector<Position> in_source = positions_in(source, name);
    ASSERT_EQ(in_source.size(), 1u) << "registration marks of " << name;
    EXPECT_EQ(c.start_line, in_source[0].line);
    EXPECT_EQ(c.start_col, in_source[0].column);
    EXPECT_EQ(c.end_line, c.start_line);
    EXPECT_EQ(c.end_col - c.start_col, std::string_view(name).size());
    // The registry records them in the order in which they stand in the source.
    EXPECT_GT(c.start_line, previous_line);
    previous_line = c.start_line;
  }
}

}  // namespace
