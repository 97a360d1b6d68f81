// The registry as a suite builds it: cases from a table at run time, a case declared through a
// suite's own macro, and two cases of one name, which stop the run before any case.

#include <gtest/gtest.h>

#include <string>

#include "golden_test_programs.h"
#include "tests/support/program_run.h"

namespace {

using e2e::run_program;

TEST(RegistryEndToEnd, TableRowsAreCasesListedWithTheirPositions) {
  const auto listed = run_program(test_programs::table_suite, {"--list"});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_EQ(listed.out,
            "square_of_2: test\nsquare_of_3: test\nsquare_of_4: test\nthrough_own_macro: test\n\n"
            "4 tests, 0 benchmarks\n");

  e2e::ProgramOptions experimental;
  // Constructed in place: g++ 12 at -O3 misreads assigning a literal to the optional (-Wrestrict).
  experimental.env.emplace("GOLDEN_EXPERIMENTAL", "1");
  const auto json = run_program(test_programs::table_suite, {"-Z", "unstable-options", "--list", "--format", "json"},
                                experimental);
  EXPECT_EQ(json.exit_status, 0);
  // Each row where its table says; the macro's case where the macro is used.
  EXPECT_NE(json.out.find("\"name\": \"square_of_3\", \"ignore\": false, \"ignore_message\": \"\", "
                          "\"source_path\": \"tests/sample/table_suite.cpp\", \"start_line\": 25, \"start_col\": 5"),
            std::string::npos)
      << json.out;
  // The macro's case on the line where the macro is used; which column of that line a compiler
  // gives to a position inside a macro differs (GCC the use's start, clang its end).
  EXPECT_NE(json.out.find("\"name\": \"through_own_macro\", \"ignore\": false, \"ignore_message\": \"\", "
                          "\"source_path\": \"tests/sample/table_suite.cpp\", \"start_line\": 13, \"start_col\": "),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"end_line\": 13, \"end_col\": "), std::string::npos) << json.out;
}

TEST(RegistryEndToEnd, TableRowsRunAndFilterAlone) {
  const auto run = run_program(test_programs::table_suite, {"--exact", "square_of_3"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(run.out.find("running 1 test\ntest square_of_3 ... ok\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("1 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out"), std::string::npos) << run.out;
}

TEST(RegistryEndToEnd, TwoCasesOfOneNameStopTheRunAndTheListing) {
  const std::string line =
      "error: two cases are named `defined_twice`: tests/sample/duplicate_first.cpp:5:13 and "
      "tests/sample/duplicate_second.cpp:5:13\n";
  for (const auto& args : {std::vector<std::string>{}, {"--list"}, {"--exact", "only_here"}}) {
    const auto run = run_program(test_programs::duplicate_suite, args);
    EXPECT_EQ(run.exit_status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, line);
  }
}

}  // namespace
