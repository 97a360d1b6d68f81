// The runner as another project takes it: the scratch project in tests/consumer is configured,
// built and tested once with this project added by add_subdirectory, and once against the
// package that `cmake --install` put in a scratch prefix. Either way only the runner comes
// along: no Google Test or Google Benchmark needed, no tests of this project in its CTest, no
// warning flags on its code; its two-file suite reports failures relative to its own directory.
// The installed package also makes a suite of case files for a tool with no C++ at all.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// Building a project takes far longer than a run of a suite on a loaded machine; the test's own
// CTest time-out (900 s) stays the backstop.
e2e::ProgramOptions building() {
  e2e::ProgramOptions options;
  options.time_limit = std::chrono::seconds(840);
  return options;
}

using Names = std::vector<std::string>;

std::string joined(const ProgramRun& run) { return run.out + run.err; }

// The consumer's settings: its own compiler and generator, and no package of this project's
// tests, so that a configure step which still looked for them would fail.
Names configure_args(const std::string& build, const std::string& source = test_paths::consumer_project) {
  return {"-S",
          source,
          "-B",
          build,
          "-G",
          test_paths::cmake_generator,
          std::string("-DCMAKE_MAKE_PROGRAM=") + test_paths::make_program,
          std::string("-DCMAKE_CXX_COMPILER=") + test_paths::cxx_compiler,
          "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
          "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
          "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"};
}

// Configures with `extra` arguments and builds the default target; "" when both worked.
std::string configure_and_build(const std::string& build, const Names& extra,
                                const std::string& source = test_paths::consumer_project) {
  Names args = configure_args(build, source);
  args.insert(args.end(), extra.begin(), extra.end());
  const ProgramRun configured = run_program(test_paths::cmake_command, args, building());
  if (configured.exit_status != 0) return "configure failed:\n" + joined(configured);
  const ProgramRun built = run_program(test_paths::cmake_command, {"--build", build, "--parallel", "2"}, building());
  if (built.exit_status != 0) return "build failed:\n" + joined(built);
  return "";
}

// Each test CTest ran, with the status it gave it (Passed, Failed, Skipped, ...).
std::map<std::string, std::string> statuses(const std::string& ctest_output) {
  static const std::regex result_line(R"(Test +#[0-9]+: (.*?) \.+ *(?:\*\*\*)?(\w+))");
  std::map<std::string, std::string> found;
  std::smatch match;
  for (const std::string& line : lines_of(ctest_output))
    if (std::regex_search(line, match, result_line)) found[match[1]] = match[2];
  return found;
}

// What every way of taking the runner must give the consumer's build in `build`.
void expect_the_consumer_suite_works(const std::string& build) {
  // Its CTest holds its own five cases and nothing of this project.
  const ProgramRun tested = run_program(test_paths::ctest_command, {"--test-dir", build, "-j", "2"}, building());
  EXPECT_EQ(statuses(tested.out), (std::map<std::string, std::string>{
                                      {"a_case_whose_name_a_formatter_moved_to_the_next_line", "Failed"},
                                      {"adds_up", "Passed"},
                                      {"greets_as_its_golden_file_says", "Passed"},
                                      {"not_yet", "Skipped"},
                                      {"rejects_a_negative_count", "Passed"},
                                      {"sum_is_wrong", "Failed"}}))
      << joined(tested);

  // The whole report, failure locations relative to the consumer's directory.
  const ProgramRun suite = run_program(build + "/consumer_suite", {"--test-threads", "1"});
  EXPECT_EQ(suite.exit_status, 101) << joined(suite);
  EXPECT_EQ(e2e::normalize_report(suite.out),
            e2e::normalize_report(e2e::read_file(std::string(test_paths::expected_dir) + "/consumer_suite_pretty.txt")));

  // No warning flags reached the consumer's own code.
  std::string command;
  for (const std::string& line : lines_of(e2e::read_file(build + "/compile_commands.json")))
    if (line.find("\"command\"") != std::string::npos && line.find("suite/first.cpp") != std::string::npos)
      command = line;
  ASSERT_NE(command, "") << "no compile command for suite/first.cpp";
  for (const char* flag : {"-Wall", "-Wextra", "-Werror"})
    EXPECT_EQ(command.find(flag), std::string::npos) << flag << " in " << command;

  // Nor -rdynamic to its link: exporting the suite's symbols is for a suite that asks for it
  // (golden_runner::backtraces).
  const std::filesystem::path ninja_file = std::filesystem::path(build) / "build.ninja";
  const std::filesystem::path make_link =
      std::filesystem::path(build) / "CMakeFiles" / "consumer_suite.dir" / "link.txt";
  const std::filesystem::path link_rules = std::filesystem::exists(ninja_file) ? ninja_file : make_link;
  ASSERT_TRUE(std::filesystem::exists(link_rules)) << "no link rules in " << build;
  const std::string links = e2e::read_file(link_rules.string());
  EXPECT_NE(links.find("consumer_suite"), std::string::npos) << link_rules;
  EXPECT_EQ(links.find("-rdynamic"), std::string::npos) << link_rules;
}

TEST(Consumer, TakesTheRunnerThroughAddSubdirectory) {
  const platform::test_support::ScratchDirectory scratch;
  const std::string build = (scratch.path() / "build").string();
  ASSERT_EQ(configure_and_build(build, {std::string("-DGOLDEN_RUNNER_SOURCE=") + test_paths::project}), "");
  expect_the_consumer_suite_works(build);
}

// A golden check in the consumer's suite: a mismatch fails with the diff naming its file,
// update mode writes it, and the next run passes.
void expect_golden_round_trip(const std::string& build, const std::filesystem::path& project) {
  const std::filesystem::path golden = project / "golden" / "greeting.txt";
  { std::ofstream(golden, std::ios::binary) << "hello, [USER]!\nbuilt at [..]\n"; }
  const Names only_golden{"--exact", "greets_as_its_golden_file_says"};
  const ProgramRun failed = run_program(build + "/consumer_suite", only_golden);
  EXPECT_EQ(failed.exit_status, 101) << joined(failed);
  EXPECT_NE(failed.out.find("--- golden/greeting.txt (golden)\n"
                            "+++ actual\n"
                            "@@ -1,2 +1,2 @@\n"
                            "-hello, [USER]!\n"
                            "+hello, consumer\n"
                            " built at [..]\n"),
            std::string::npos)
      << failed.out;
  EXPECT_NE(failed.out.find("golden file mismatch: golden/greeting.txt"), std::string::npos) << failed.out;

  e2e::ProgramOptions update;
  update.env["GOLDEN_UPDATE"] = "1";
  update.env["CI"] = std::nullopt;
  const ProgramRun updated = run_program(build + "/consumer_suite", only_golden, update);
  EXPECT_EQ(updated.exit_status, 0) << joined(updated);
  EXPECT_NE(updated.out.find("golden files written: 1 (review them with git diff)\n"), std::string::npos)
      << updated.out;
  EXPECT_EQ(e2e::read_file(golden.string()), "hello, [USER]\nbuilt at [..]\n");

  const ProgramRun passed = run_program(build + "/consumer_suite", only_golden);
  EXPECT_EQ(passed.exit_status, 0) << joined(passed);
}

// The installed headers are what a suite includes and what those include, nothing else: no
// test helpers and nothing of the other platform's layer.
void expect_only_the_public_headers(const std::filesystem::path& prefix) {
  const std::filesystem::path include_dir = prefix / "include" / "golden_runner";
  ASSERT_TRUE(std::filesystem::is_regular_file(include_dir / "runner" / "runner.h")) << include_dir;
  ASSERT_TRUE(std::filesystem::is_regular_file(include_dir / "runner" / "golden" / "golden_suite.h"))
      << include_dir;
  static const std::regex quoted_include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(include_dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string header = entry.path().lexically_relative(include_dir).generic_string();
    EXPECT_NE(header.rfind("tests/", 0), 0u) << header;
    EXPECT_EQ(header.find("testing"), std::string::npos) << header;
    EXPECT_EQ(header.find("test_support"), std::string::npos) << header;
    EXPECT_EQ(header.find("windows"), std::string::npos) << header;
    // Closed under its own includes: a suite that includes it finds everything it names.
    std::smatch match;
    for (const std::string& line : lines_of(e2e::read_file(entry.path().string()))) {
      if (!std::regex_search(line, match, quoted_include)) continue;
      EXPECT_TRUE(std::filesystem::is_regular_file(include_dir / match[1].str()))
          << header << " includes " << match[1] << ", which is not installed";
    }
  }
}

// The package says which versions it stands for.
void expect_a_version_file(const std::filesystem::path& prefix) {
  bool found = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix))
    if (entry.path().filename() == "golden_runnerConfigVersion.cmake") found = true;
  EXPECT_TRUE(found) << "no golden_runnerConfigVersion.cmake under " << prefix;
}

// The checks as a suite of another project shows them (tests/consumer_checks): values a reader
// can tell apart, checks that let the case go on, exception checks and matchers; the whole
// pretty report, and the JUnit and JSON report of a case whose checks went on.
void expect_the_checks_to_show_values(const std::string& prefix, const std::filesystem::path& scratch) {
  const std::string build = (scratch / "checks_build").string();
  ASSERT_EQ(configure_and_build(build, {"-DCMAKE_PREFIX_PATH=" + prefix}, test_paths::consumer_checks_project), "");
  const std::string suite_program = build + "/checks_suite";
  // As in CI without a pending folder, nothing is proposed: the proposal's line would name the
  // scratch build folder, which differs on every run.
  e2e::ProgramOptions without_proposals;
  without_proposals.env["CI"] = "true";
  without_proposals.env["GOLDEN_PENDING_DIR"] = std::nullopt;
  const ProgramRun suite = run_program(suite_program, {"--test-threads", "1"}, without_proposals);
  EXPECT_EQ(suite.exit_status, 101) << joined(suite);
  EXPECT_EQ(e2e::normalize_report(suite.out),
            e2e::normalize_report(e2e::read_file(std::string(test_paths::expected_dir) + "/consumer_checks_pretty.txt")));
  // Whatever a value held, no raw escape or carriage return reached the terminal.
  EXPECT_EQ(suite.out.find('\x1B'), std::string::npos);
  EXPECT_EQ(suite.out.find('\r'), std::string::npos);

  // The machine-readable formats sit behind the experimental gate.
  const Names one_case{"-Z", "unstable-options", "--exact", "two_expectations_fail", "--format"};
  const auto formatted = [&](const char* format) {
    Names args = one_case;
    args.push_back(format);
    e2e::ProgramOptions options;
    options.env["GOLDEN_EXPERIMENTAL"] = "1";
    return run_program(suite_program, args, options);
  };
  const ProgramRun terse = formatted("terse");
  EXPECT_NE(e2e::normalize_report(terse.out)
                .find("\nthread 'two_expectations_fail' (<tid>) failed a check at going_on.cpp:9:3:\n"
                      "assertion `left == right` failed: 1 + 1 == 3\n  left: 2\n right: 3\n"),
            std::string::npos)
      << terse.out;
  EXPECT_NE(e2e::normalize_report(terse.out)
                .find("\nthread 'two_expectations_fail' (<tid>) failed a check at going_on.cpp:10:3:\n"
                      "assertion `left == right` failed: std::string(\"left\") == \"right\": second\n"
                      "  left: \"left\"\n right: \"right\"\n"),
            std::string::npos)
      << terse.out;
  const ProgramRun json = formatted("json");
  EXPECT_NE(json.out.find("\"event\": \"failed\", \"stdout\": \"\\nthread 'two_expectations_fail' ("),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("failed a check at going_on.cpp:10:3:\\nassertion `left == right` failed: "
                          "std::string(\\\"left\\\") == \\\"right\\\": second"),
            std::string::npos)
      << json.out;
  const ProgramRun junit = formatted("junit");
  EXPECT_NE(junit.out.find("<failure type=\"assert\"><![CDATA[going_on.cpp:9:3: assertion `left == right` "
                           "failed: 1 + 1 == 3]]>&#xA;<![CDATA[  left: 2]]>&#xA;<![CDATA[ right: 3]]>&#xA;"
                           "<![CDATA[going_on.cpp:10:3: assertion `left == right` failed: std::string(\"left\") "
                           "== \"right\": second]]>&#xA;<![CDATA[  left: \"left\"]]>&#xA;<![CDATA[ right: "
                           "\"right\"]]></failure>"),
            std::string::npos)
      << junit.out;
}

// A suite of case files alone (tests/consumer_cli): no source file of the consumer's, each case a
// CTest test of its own, and a case file added after the build run by the next ctest.
void expect_a_suite_of_case_files(const std::string& prefix, const std::filesystem::path& scratch) {
  const std::filesystem::path project = scratch / "consumer_cli";
  std::filesystem::copy(test_paths::consumer_cli_project, project, std::filesystem::copy_options::recursive);
  const std::string build = (scratch / "cli_build").string();
  ASSERT_EQ(configure_and_build(build, {"-DCMAKE_PREFIX_PATH=" + prefix,
                                        std::string("-DCLI_TOOL=") + test_programs::whereabouts},
                                project.string()),
            "");
  const ProgramRun tested = run_program(test_paths::ctest_command, {"--test-dir", build, "-j", "2"}, building());
  EXPECT_EQ(statuses(tested.out),
            (std::map<std::string, std::string>{{"cli_elsewhere", "Skipped"}, {"cli_note", "Passed"}}))
      << joined(tested);

  std::ofstream(project / "cases" / "env.case.toml") << "[env]\nCLI_GREETING = \"hi\"\n\n[[step]]\n"
                                                        "args = [\"--env\", \"CLI_GREETING\"]\n"
                                                        "stdout_has = [\"CLI_GREETING=hi\"]\n";
  std::ofstream(project / "cases" / "env.exitcode") << "0\n";
  const ProgramRun again = run_program(test_paths::ctest_command, {"--test-dir", build, "-j", "2"}, building());
  EXPECT_EQ(statuses(again.out), (std::map<std::string, std::string>{
                                     {"cli_elsewhere", "Skipped"}, {"cli_env", "Passed"}, {"cli_note", "Passed"}}))
      << joined(again);

  // A golden file that disagrees fails its case, naming the file.
  std::ofstream(project / "cases" / "note.stdout") << "noted nothing\n";
  const ProgramRun failing =
      run_program(test_paths::ctest_command, {"--test-dir", build, "-R", "cli_note", "--output-on-failure"}, building());
  EXPECT_EQ(statuses(failing.out), (std::map<std::string, std::string>{{"cli_note", "Failed"}})) << joined(failing);
  EXPECT_NE(failing.out.find("note.stdout"), std::string::npos) << failing.out;
}

TEST(Consumer, TakesTheInstalledPackageThroughFindPackage) {
  const platform::test_support::ScratchDirectory scratch;
  const std::string prefix = (scratch.path() / "prefix").string();
  const ProgramRun installed =
      run_program(test_paths::cmake_command, {"--install", test_paths::project_build, "--prefix", prefix}, building());
  ASSERT_EQ(installed.exit_status, 0) << joined(installed);
  expect_only_the_public_headers(prefix);
  expect_a_version_file(prefix);
  // A copy of the consumer, so that update mode writes there and not into this project.
  const std::filesystem::path project = scratch.path() / "consumer";
  std::filesystem::copy(test_paths::consumer_project, project, std::filesystem::copy_options::recursive);
  const std::string build = (scratch.path() / "build").string();
  ASSERT_EQ(configure_and_build(build, {"-DCMAKE_PREFIX_PATH=" + prefix}, project.string()), "");
  expect_the_consumer_suite_works(build);
  expect_golden_round_trip(build, project);
  expect_the_checks_to_show_values(prefix, scratch.path());
  expect_a_suite_of_case_files(prefix, scratch.path());
}

// A mark whose case name cannot be found stops the build with a reason.
TEST(Consumer, AMarkWithoutANameIsABuildError) {
  const platform::test_support::ScratchDirectory scratch;
  const std::string source =
      scratch.write("suite.cpp", "#include \"runner/runner.h\"\n\nRUNNER_TEST(\n\n  \"quoted\") {}\n");
  const ProgramRun run =
      run_program(test_programs::record_case_positions, {source, "suite.cpp", (scratch.path() / "positions.h").string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, source +
                         ":3: error: RUNNER_TEST( must be followed by the case name, on its line or first on "
                         "the next line that is not blank\n");
}

}  // namespace
