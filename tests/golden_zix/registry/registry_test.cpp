// The suite's registry as the executable holds it, checked against the suite's source text as
// it stands now: an edit that moves a case without the positions being recorded again fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "runner/run/register.h"
#include "tests/golden_zix/paths.h"

namespace {

constexpr const char* source_order[] = {"golden_list_empty",
                                        "golden_unknown_cmd",
                                        "golden_stop_nonexistent",
                                        "golden_cleanup_session_empty",
                                        "golden_session_resume_empty",
                                        "golden_setup",
                                        "golden_deliver",
                                        "golden_deliver_no_target",
                                        "golden_stop_all"};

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

TEST(GoldenRegistry, HoldsTheNineCasesInNameOrderWithTheirCommonValues) {
  const std::vector<const runner::CaseDescriptor*> cases = runner::registered_cases();
  std::vector<std::string> expected(std::begin(source_order), std::end(source_order));
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names;
  for (const auto* c : cases) names.emplace_back(c->name);
  EXPECT_EQ(names, expected);
  for (const auto* c : cases) {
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
  std::string source;
  const std::string path = golden::join_path(golden::project_dir(), "tests/golden_zix.cpp");
  ASSERT_FALSE(platform::read_whole_file(path, source)) << path;
  std::size_t previous_line = 0;
  for (const char* name : source_order) {
    SCOPED_TRACE(name);
    const auto cases = runner::registered_cases();
    const auto it = std::find_if(cases.begin(), cases.end(), [&](const auto* c) { return c->name == name; });
    ASSERT_NE(it, cases.end());
    const runner::CaseDescriptor& c = **it;
    const std::vector<Position> in_source = positions_in(source, name);
    ASSERT_EQ(in_source.size(), 1u) << "registration marks of " << name << " in " << path;
    EXPECT_EQ(c.start_line, in_source[0].line);
    EXPECT_EQ(c.start_col, in_source[0].column);
    EXPECT_EQ(c.end_line, c.start_line);
    EXPECT_EQ(c.end_col - c.start_col, std::string_view(name).size());
    // The cases stand in the source in the order the suite describes them.
    EXPECT_GT(c.start_line, previous_line);
    previous_line = c.start_line;
  }
}

}  // namespace
