// A suite whose cases come from a table at run time (runner::register_cases), one case per row,
// beside a case declared through a macro of the suite's own. For the runner's own end-to-end
// tests.

#include <string>
#include <vector>

#include "runner/runner.h"

// A suite's own shorthand for its integration cases.
#define TABLE_SUITE_CASE(name) RUNNER_TEST(name, integration)

TABLE_SUITE_CASE(through_own_macro) {}

namespace {

struct Square {
  int n;
  int expected;
  std::size_t line;  ///< where the row stands, which the case's position names
};

constexpr Square squares[] = {
    {2, 4, __LINE__},
    {3, 9, __LINE__},
    {4, 16, __LINE__},
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<runner::CaseRow> rows;
  for (const Square& square : squares) {
    const std::string name = "square_of_" + std::to_string(square.n);
    rows.push_back({name, [square] { RUNNER_ASSERT_EQ(square.n * square.n, square.expected); },
                    "tests/sample/table_suite.cpp", {square.line, 5, square.line, 5}});
  }
  runner::register_cases(std::move(rows));
  runner::runner_main(runner::registered_cases(), argc, argv);
}
