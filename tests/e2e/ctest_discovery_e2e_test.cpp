// golden_discover_cases as a project uses it: a throwaway CMake project (tests/ctest_discovery)
// registers the built golden and sample suites, is configured and built in a scratch directory,
// and CTest lists and runs their cases one test each.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/lines.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

namespace {

using test_support::lines_of;

using e2e::ProgramRun;
using e2e::run_program;
using Names = std::vector<std::string>;

/// The case names a suite lists, in registry order (a line its main printed is no case).
Names listed_cases(const std::string& suite) {
  const ProgramRun run = run_program(suite, {"--list", "--format", "terse"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  Names names;
  for (const std::string& line : lines_of(run.out))
    if (line.ends_with(": test") || line.ends_with(": benchmark")) names.push_back(line.substr(0, line.rfind(": ")));
  return names;
}

Names prefixed(const std::string& prefix, const Names& names) {
  Names out;
  for (const std::string& name : names) out.push_back(prefix + name);
  return out;
}

/// Where the suite built against the fixture project reads its golden files and case files.
std::string relocated_golden_dir() { return std::string(test_paths::relocated_project) + "/tests/golden/zix"; }

class CtestDiscovery : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    project_ = std::make_unique<platform::test_support::ScratchDirectory>();
    const std::string build = (project_->path() / "build").string();
    const ProgramRun configured = run_program(
        test_paths::cmake_command,
        {"-S", test_paths::ctest_discovery_fixture, "-B", build, "-G", test_paths::cmake_generator, std::string("-DCMAKE_MAKE_PROGRAM=") + test_paths::make_program,
         std::string("-DCMAKE_CXX_COMPILER=") + test_paths::cxx_compiler, std::string("-DGOLDEN_DISCOVER_MODULE=") + test_paths::discover_module,
         std::string("-DSUITES=golden_zix=") + test_programs::golden_zix + std::string(";sample=") + test_programs::sample_suite +
             std::string(";relocated=") + test_programs::golden_zix_relocated +
             std::string(";families=") + test_programs::families_suite,
         "-DSKIPPING=sample=passes", std::string("-DCASES=relocated=") + relocated_golden_dir()});
    setup_problem_ =
        configured.exit_status == 0 ? "" : "configure failed:\n" + configured.out + configured.err;
    if (!setup_problem_.empty()) return;
    const ProgramRun built = run_program(test_paths::cmake_command, {"--build", build});
    if (built.exit_status != 0) setup_problem_ = "build failed:\n" + built.out + built.err;
  }
  static void TearDownTestSuite() { project_.reset(); }

  void SetUp() override { ASSERT_EQ(setup_problem_, ""); }

  static ProgramRun ctest(Names args) {
    args.insert(args.begin(), {"--test-dir", (project_->path() / "build").string()});
    return run_program(test_paths::ctest_command, args);
  }

  /// The tests `ctest -N` lists for the pattern, in its order.
  static Names registered(const std::string& pattern) {
    const ProgramRun run = ctest({"-N", "-R", pattern});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    static const std::regex test_line(R"(^ *Test +#[0-9]+: (.*)$)");
    Names names;
    std::smatch match;
    for (const std::string& line : lines_of(run.out))
      if (std::regex_match(line, match, test_line)) names.push_back(match[1]);
    return names;
  }

  /// Each test that ran, with the status CTest gave it (Passed, Failed, Skipped, ...).
  static std::map<std::string, std::string> statuses(const std::string& ctest_output) {
    static const std::regex result_line(R"(Test +#[0-9]+: (.*?) \.+ *(?:\*\*\*)?(\w+))");
    std::map<std::string, std::string> found;
    std::smatch match;
    for (const std::string& line : lines_of(ctest_output))
      if (std::regex_search(line, match, result_line)) found[match[1]] = match[2];
    return found;
  }

 private:
  static inline std::unique_ptr<platform::test_support::ScratchDirectory> project_;
  static inline std::string setup_problem_;
};

TEST_F(CtestDiscovery, EveryGoldenCaseIsATestOfItsOwnAndPasses) {
  const Names cases = listed_cases(test_programs::golden_zix);
  ASSERT_FALSE(cases.empty());
  EXPECT_NE(std::find(cases.begin(), cases.end(), "golden_setup"), cases.end());
  EXPECT_EQ(registered("^golden_zix/"), prefixed("golden_zix/", cases));

  const ProgramRun run = ctest({"-R", "^golden_zix/", "-j", "2"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const auto results = statuses(run.out);
  EXPECT_EQ(results.size(), cases.size()) << run.out;
  for (const std::string& name : cases) EXPECT_EQ(results.at("golden_zix/" + name), "Passed") << name;
  EXPECT_NE(run.out.find("100% tests passed, 0 tests failed out of " + std::to_string(cases.size())),
            std::string::npos)
      << run.out;
}

// A main that prints a banner before the runner lists: every case is still discovered (the
// listing comes through a file of its own), each case of a family on its own, and runs.
TEST_F(CtestDiscovery, AChattyMainHasEveryCaseDiscovered) {
  const ProgramRun listing = run_program(test_programs::families_suite, {"--list", "--format", "terse"});
  ASSERT_NE(listing.out.find("a banner that main prints"), std::string::npos) << listing.out;
  const Names cases = listed_cases(test_programs::families_suite);
  ASSERT_NE(std::find(cases.begin(), cases.end(), "odd_primes/3"), cases.end());
  EXPECT_EQ(registered("^families/"), prefixed("families/", cases));
  const ProgramRun run = ctest({"-R", "^families/(odd_primes/3|int_sized/int|odd_primes/2)$"});
  EXPECT_EQ(statuses(run.out), (std::map<std::string, std::string>{{"families/odd_primes/3", "Passed"},
                                                                   {"families/int_sized/int", "Passed"},
                                                                   {"families/odd_primes/2", "Failed"}}))
      << run.out;
}

// The filter picks one test, and that test runs exactly its case.
TEST_F(CtestDiscovery, FilteredRunExecutesOneGoldenCase) {
  const ProgramRun run = ctest({"-R", "^golden_zix/golden_setup$", "-V"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(statuses(run.out), (std::map<std::string, std::string>{{"golden_zix/golden_setup", "Passed"}}));
  EXPECT_NE(run.out.find("\"--exact\" \"--\" \"golden_setup\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("test golden_setup ... ok"), std::string::npos) << run.out;
  const std::string filtered_out = std::to_string(listed_cases(test_programs::golden_zix).size() - 1);
  EXPECT_NE(run.out.find("1 passed; 0 failed; 0 ignored; 0 measured; " + filtered_out + " filtered out"),
            std::string::npos)
      << run.out;
}

// Names with blanks, "::", slashes and parentheses survive as they are, and each test's status
// is its case's outcome in the suite's own run: failed cases fail, ignored ones are skipped.
TEST_F(CtestDiscovery, SampleCasesKeepTheirNamesAndOutcomes) {
  const Names cases = listed_cases(test_programs::sample_suite);
  EXPECT_EQ(registered("^sample/"), prefixed("sample/", cases));

  e2e::ProgramOptions options;
  options.env["GOLDEN_EXPERIMENTAL"] = "";
  const ProgramRun suite = run_program(test_programs::sample_suite, {"-Z", "unstable-options", "--format", "json"}, options);
  static const std::regex result(R"re("type": "test", "name": "([^"]*)", "event": "(ok|failed|ignored)")re");
  const std::map<std::string, std::string> status_of_event = {
      {"ok", "Passed"}, {"failed", "Failed"}, {"ignored", "Skipped"}};
  std::map<std::string, std::string> expected;
  for (auto it = std::sregex_iterator(suite.out.begin(), suite.out.end(), result);
       it != std::sregex_iterator(); ++it)
    expected["sample/" + (*it)[1].str()] = status_of_event.at((*it)[2]);
  ASSERT_EQ(expected.size(), cases.size()) << suite.out;
  ASSERT_NE(expected.at("sample/util/math.h - add (line 5)"), "");

  const ProgramRun run = ctest({"-R", "^sample/", "-j", "2"});
  EXPECT_NE(run.exit_status, 0);
  EXPECT_EQ(statuses(run.out), expected) << run.out;
}

// A test whose case no longer runs (here skipped by the second registration's extra argument,
// as a renamed case would be) fails rather than passing on an empty run.
TEST_F(CtestDiscovery, TestThatRunsNoCaseFails) {
  const ProgramRun run = ctest({"-R", "^sample-skipping/(passes|slow)$"});
  EXPECT_NE(run.exit_status, 0);
  EXPECT_EQ(statuses(run.out), (std::map<std::string, std::string>{{"sample-skipping/passes", "Failed"},
                                                                   {"sample-skipping/slow", "Passed"}}))
      << run.out;
}

// A case file added after the build is a test at the next ctest, and gone once it is removed.
TEST_F(CtestDiscovery, ACaseFileNeedsNoBuildToBecomeATest) {
  const std::filesystem::path root = test_paths::relocated_project;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "target" / "debug");
  std::filesystem::copy_file(test_programs::zix, root / "target" / "debug" / "zix.exe");
  std::filesystem::create_directories(relocated_golden_dir());
  const auto put = [](const std::string& name, const std::string& bytes) {
    std::ofstream(relocated_golden_dir() + "/" + name, std::ios::binary) << bytes;
  };
  put("listed_late.case.toml", "[[step]]\nargs = [\"list\"]\n");
  put("listed_late.exitcode", "0\n");
  EXPECT_EQ(registered("relocated/golden_listed_late"), Names{"relocated/golden_listed_late"});
  const ProgramRun run = ctest({"-R", "relocated/golden_listed_late"});
  EXPECT_EQ(statuses(run.out), (std::map<std::string, std::string>{{"relocated/golden_listed_late", "Passed"}}))
      << run.out;
  std::filesystem::remove(relocated_golden_dir() + "/listed_late.case.toml");
  EXPECT_EQ(registered("relocated/golden_listed_late"), Names{});
  std::filesystem::remove_all(root);
}

// The same in a subfolder, whose case is named `<folder>/<stem>`: adding or removing the file
// changes the subfolder, not the cases folder, and is seen all the same.
TEST_F(CtestDiscovery, ACaseFileInASubfolderNeedsNoBuildToBecomeATest) {
  const std::filesystem::path root = test_paths::relocated_project;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "target" / "debug");
  std::filesystem::copy_file(test_programs::zix, root / "target" / "debug" / "zix.exe");
  const std::string folder = relocated_golden_dir() + "/group";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(registered("relocated/golden_group/"), Names{});
  std::ofstream(folder + "/listed_late.case.toml", std::ios::binary) << "[[step]]\nargs = [\"list\"]\n";
  std::ofstream(folder + "/listed_late.exitcode", std::ios::binary) << "0\n";
  EXPECT_EQ(registered("relocated/golden_group/"), Names{"relocated/golden_group/listed_late"});
  const ProgramRun run = ctest({"-R", "relocated/golden_group/listed_late"});
  EXPECT_EQ(statuses(run.out), (std::map<std::string, std::string>{{"relocated/golden_group/listed_late", "Passed"}}))
      << run.out;
  std::filesystem::remove(folder + "/listed_late.case.toml");
  EXPECT_EQ(registered("relocated/golden_group/"), Names{});
  std::filesystem::remove_all(root);
}

}  // namespace
