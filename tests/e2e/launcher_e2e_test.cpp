// The suites run as a test launcher (Bazel's test protocol) runs them: shards spread over
// several processes, a JUnit copy of the report in XML_OUTPUT_FILE whatever the format, the
// shard status file, and the premature-exit file that tells a finished run from a killed one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/document_checks.h"
#include "tests/support/lines.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

namespace {

using test_support::lines_of;

using e2e::ProgramOptions;
using e2e::ProgramRun;
using e2e::run_program;
using platform::test_support::ScratchDirectory;
using Names = std::vector<std::string>;
using Env = std::map<std::string, std::optional<std::string>>;

constexpr std::size_t sample_registry_size = 25;

/// The names a terse listing prints, in its (registry) order.
Names listed_names(const std::string& program, Names filters) {
  filters.insert(filters.begin(), {"--list", "--format", "terse"});
  const ProgramRun run = run_program(program, filters);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  Names names;
  for (const std::string& line : lines_of(run.out)) names.push_back(line.substr(0, line.rfind(": ")));
  return names;
}

/// Every match of the first group of `pattern` in `text`, in order.
Names captures(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  Names found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1]);
  return found;
}

std::size_t json_count(const std::string& stream, const std::string& member) {
  const Names values = captures(stream, "\"" + member + "\": ([0-9]+)");
  if (values.empty()) {
    ADD_FAILURE() << "no " << member << " in\n" << stream;
    return 0;
  }
  return std::stoul(values.back());
}

/// The files a launcher hands to one shard, in a directory of their own.
struct LauncherFiles {
  ScratchDirectory dir;
  std::string status() const { return (dir.path() / "shard_status").string(); }
  std::string xml() const { return (dir.path() / "test.xml").string(); }
  std::string premature() const { return (dir.path() / "premature_exit").string(); }

  Env variables() const {
    return {{"TEST_SHARD_STATUS_FILE", status()},
            {"XML_OUTPUT_FILE", xml()},
            {"TEST_PREMATURE_EXIT_FILE", premature()}};
  }
};

ProgramRun run_with(const std::string& program, const Names& args, Env env) {
  ProgramOptions options;
  options.env = std::move(env);
  return run_program(program, args, options);
}

Env sharded(const LauncherFiles& files, std::size_t index, std::size_t total) {
  Env env = files.variables();
  env["TEST_TOTAL_SHARDS"] = std::to_string(total);
  env["TEST_SHARD_INDEX"] = std::to_string(index);
  env["GOLDEN_EXPERIMENTAL"] = "";
  env["GOLDEN_THREADS"] = "2";
  return env;
}

/// Hides case and run times (JUnit and JSON) and source columns, besides what the report
/// normaliser hides.
std::string normalize(const std::string& text) {
  static const std::regex junit_time(R"( time="[0-9.]+")");
  static const std::regex json_time(R"("exec_time": [0-9.]+)");
  static const std::regex location(R"(sample_suite\.cpp:[0-9]+:[0-9]+)");
  std::string normal = std::regex_replace(e2e::normalize_report(text), junit_time, R"( time="<time>")");
  normal = std::regex_replace(normal, json_time, R"("exec_time": <time>)");
  return std::regex_replace(normal, location, "sample_suite.cpp:<line>:<col>");
}

// ---- Shards ----

// Three launchers each run one shard of a filtered selection of the sample suite: together they
// run every selected case exactly once, each in the shard of its position in the selection.
TEST(LauncherEndToEnd, ThreeShardsRunTheSelectionOnceBetweenThem) {
  SKIP_WITHOUT_XML_READER();
  // Names without "::" or " - ", so that the document's test names are the full names.
  const Names filters = {"--skip", "fails", "--skip", "::", "--skip", " - "};
  const Names selection = listed_names(test_programs::sample_suite, filters);
  ASSERT_GT(selection.size(), 10u);

  Names all_started;
  for (std::size_t index = 0; index < 3; ++index) {
    SCOPED_TRACE("shard " + std::to_string(index));
    const LauncherFiles files;
    Names args = {"-Z", "unstable-options", "--format", "json"};
    args.insert(args.end(), filters.begin(), filters.end());
    const ProgramRun run = run_with(test_programs::sample_suite, args, sharded(files, index, 3));

    Names expected;
    for (std::size_t i = index; i < selection.size(); i += 3) expected.push_back(selection[i]);
    Names started = captures(run.out, R"re("event": "started", "name": "([^"]*)")re");
    std::sort(started.begin(), started.end());
    Names expected_sorted = expected;
    std::sort(expected_sorted.begin(), expected_sorted.end());
    EXPECT_EQ(started, expected_sorted);
    all_started.insert(all_started.end(), started.begin(), started.end());

    // The run announces its shard and counts the rest of the registry as filtered out.
    EXPECT_EQ(json_count(run.out, "test_count"), expected.size());
    EXPECT_EQ(json_count(run.out, "passed") + json_count(run.out, "failed") + json_count(run.out, "ignored"),
              expected.size());
    EXPECT_EQ(json_count(run.out, "filtered_out"), sample_registry_size - expected.size());
    EXPECT_EQ(run.exit_status, json_count(run.out, "failed") == 0 ? 0 : 101) << run.err;

    EXPECT_TRUE(std::filesystem::exists(files.status()));
    EXPECT_FALSE(std::filesystem::exists(files.premature()));
    const std::string xml = e2e::read_file(files.xml());
    EXPECT_EQ(runner::testing::xml_problems(xml), "");
    // Ignored cases are counted in the document, not listed.
    const Names in_document = captures(xml, R"re(<testcase classname="[^"]*" name="([^"]*)")re");
    Names run_cases;
    for (const std::string& name : expected)
      if (name.find("ignored") == std::string::npos) run_cases.push_back(name);
    Names in_document_sorted = in_document;
    std::sort(in_document_sorted.begin(), in_document_sorted.end());
    std::sort(run_cases.begin(), run_cases.end());
    EXPECT_EQ(in_document_sorted, run_cases);
    EXPECT_EQ(captures(xml, R"re( tests="([0-9]+)")re"), Names{std::to_string(expected.size())});
  }
  std::sort(all_started.begin(), all_started.end());
  Names selection_sorted = selection;
  std::sort(selection_sorted.begin(), selection_sorted.end());
  EXPECT_EQ(all_started, selection_sorted);
}

// More shards than cases: the shards past the last case run nothing and still succeed.
TEST(LauncherEndToEnd, ShardBeyondTheSelectionRunsNothing) {
  SKIP_WITHOUT_XML_READER();
  const LauncherFiles files;
  const ProgramRun run = run_with(test_programs::sample_suite, {"--exact", "passes"}, sharded(files, 1, 2));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(
      e2e::normalize_report(run.out),
      "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 25 filtered out; "
      "finished in <time>s\n\n");
  EXPECT_TRUE(std::filesystem::exists(files.status()));
  EXPECT_EQ(runner::testing::xml_problems(e2e::read_file(files.xml())), "");
}

TEST(LauncherEndToEnd, MalformedShardVariablesStopTheRunner) {
  struct Case {
    std::optional<std::string> total;
    std::optional<std::string> index;
    std::string error;
  };
  const Case cases[] = {
      {"3", "3", "error: TEST_SHARD_INDEX must be below TEST_TOTAL_SHARDS (3), not 3\n"},
      {"0", "0", "error: TEST_TOTAL_SHARDS must be at least 1, not 0\n"},
      {"two", "0", "error: TEST_TOTAL_SHARDS must be a number, not `two` (invalid digit found in string)\n"},
      {"2", " 1", "error: TEST_SHARD_INDEX must be a number, not ` 1` (invalid digit found in string)\n"},
      {"2", "",
       "error: TEST_SHARD_INDEX must be a number, not `` (cannot parse integer from empty string)\n"},
      {"2", std::nullopt, "error: TEST_SHARD_INDEX is not set, but TEST_TOTAL_SHARDS is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const LauncherFiles files;
    Env env = files.variables();
    env["TEST_TOTAL_SHARDS"] = c.total;
    env["TEST_SHARD_INDEX"] = c.index;
    const ProgramRun run = run_with(test_programs::sample_suite, {}, env);
    EXPECT_EQ(run.exit_status, 101);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(run.out, "");
    // Nothing started, so nothing tells the launcher otherwise.
    EXPECT_FALSE(std::filesystem::exists(files.status()));
    EXPECT_FALSE(std::filesystem::exists(files.xml()));
  }
}

// ---- The JUnit copy and the premature-exit file ----

// Whatever the report on standard output, the file gets the document that --format junit prints,
// and standard output stays what it is without the launcher.
TEST(LauncherEndToEnd, XmlOutputFileHoldsTheJunitDocumentBesideAnyFormat) {
  SKIP_WITHOUT_XML_READER();
  const Env serial = {{"GOLDEN_THREADS", "1"}, {"GOLDEN_EXPERIMENTAL", ""}};
  const ProgramRun junit = run_with(test_programs::sample_suite, {"-Z", "unstable-options", "--format", "junit"}, serial);
  ASSERT_EQ(runner::testing::xml_problems(junit.out), "");

  for (const Names& format : {Names{}, Names{"-q"}, Names{"-Z", "unstable-options", "--format", "json"},
                              Names{"-Z", "unstable-options", "--format", "junit"}}) {
    SCOPED_TRACE(testing::PrintToString(format));
    const LauncherFiles files;
    Env env = serial;
    env["XML_OUTPUT_FILE"] = files.xml();
    const ProgramRun with_copy = run_with(test_programs::sample_suite, format, env);
    const ProgramRun without = run_with(test_programs::sample_suite, format, serial);
    EXPECT_EQ(with_copy.exit_status, 101);
    EXPECT_EQ(normalize(with_copy.out), normalize(without.out));
    EXPECT_EQ(normalize(e2e::read_file(files.xml())), normalize(junit.out));
  }
}

TEST(LauncherEndToEnd, UncreatableXmlOutputFileIsAnError) {
  const LauncherFiles files;
  Env env = files.variables();
  const std::string xml = (files.dir.path() / "missing" / "test.xml").string();
  env["XML_OUTPUT_FILE"] = xml;
  const ProgramRun run = run_with(test_programs::sample_suite, {"passes"}, env);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.err, "error: io error when writing the test report: cannot create `" + xml +
                         "` (XML_OUTPUT_FILE): No such file or directory (os error 2)\n");
  // The report never came, so the run counts as ended prematurely.
  EXPECT_TRUE(std::filesystem::exists(files.premature()));
}

// A copy that cannot be written ends the run like a report that cannot; the launcher then sees
// a premature exit.
TEST(LauncherEndToEnd, FullDiskForTheXmlOutputFileIsAnError) {
  const LauncherFiles files;
  Env env = files.variables();
  env["XML_OUTPUT_FILE"] = "/dev/full";
  const ProgramRun run = run_with(test_programs::sample_suite, {"passes"}, env);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(
      run.err,
      "error: io error when writing the test report: cannot write `/dev/full` (XML_OUTPUT_FILE): No space "
      "left on device (os error 28)\n");
  EXPECT_TRUE(std::filesystem::exists(files.premature()));
}

// A run killed half-way leaves the premature-exit file behind; the launcher reads it as a crash.
TEST(LauncherEndToEnd, PrematureExitFileStaysWhenTheRunIsKilled) {
  const LauncherFiles files;
  // The slow case holds the run open; the shell kills the suite once the file shows that it
  // started, and reports the signal as the suite's status.
  const std::string script =
      "\"$0\" --exact slow & suite=$!\n"
      "while [ ! -e \"$1\" ]; do sleep 0.01; done\n"
      "kill -KILL $suite; wait $suite";
  Env env = files.variables();
  env["SAMPLE_SLOW_MS"] = "60000";
  const ProgramRun run = run_with("/bin/bash", {"-c", script, test_programs::sample_suite, files.premature()}, env);
  EXPECT_EQ(run.exit_status, 128 + 9) << run.err;
  EXPECT_TRUE(std::filesystem::exists(files.premature()));
  EXPECT_TRUE(std::filesystem::exists(files.status()));

  // The same run left to finish removes it.
  env["SAMPLE_SLOW_MS"] = "50";
  const ProgramRun finished = run_with(test_programs::sample_suite, {"--exact", "slow"}, env);
  EXPECT_EQ(finished.exit_status, 0) << finished.err;
  EXPECT_FALSE(std::filesystem::exists(files.premature()));
}

// A failing run still completes its report, so it did not end prematurely.
TEST(LauncherEndToEnd, FailingRunRemovesThePrematureExitFile) {
  const LauncherFiles files;
  const ProgramRun run = run_with(test_programs::sample_suite, {"--exact", "fails_check"}, files.variables());
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_FALSE(std::filesystem::exists(files.premature()));
  EXPECT_NE(e2e::read_file(files.xml()).find(R"(failures="1" tests="1")"), std::string::npos);
}

// ---- The golden suite under a launcher ----

TEST(LauncherEndToEnd, GoldenSuiteInThreeShards) {
  SKIP_WITHOUT_XML_READER();
  const Names golden = listed_names(test_programs::golden_zix, {});
  ASSERT_GE(golden.size(), 3u);
  std::set<std::string> seen;
  for (std::size_t index = 0; index < 3; ++index) {
    SCOPED_TRACE("shard " + std::to_string(index));
    const LauncherFiles files;
    Env env = sharded(files, index, 3);
    env["GOLDEN_THREADS"] = "1";
    const ProgramRun run = run_with(test_programs::golden_zix, {}, env);
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    // Case i of the selection belongs to shard i mod 3.
    Names mine;
    for (std::size_t i = index; i < golden.size(); i += 3) mine.push_back(golden[i]);
    std::string expected = "\nrunning " + std::to_string(mine.size()) + " tests\n";
    for (const std::string& name : mine) expected += "test " + name + " ... ok\n";
    expected += "\ntest result: ok. " + std::to_string(mine.size()) +
                " passed; 0 failed; 0 ignored; 0 measured; " + std::to_string(golden.size() - mine.size()) +
                " filtered out; finished in <time>s\n\n";
    EXPECT_EQ(e2e::normalize_report(run.out), expected);
    const std::string xml = e2e::read_file(files.xml());
    EXPECT_EQ(runner::testing::xml_problems(xml), "");
    const Names in_document = captures(xml, R"re(<testcase classname="integration" name="([^"]*)")re");
    EXPECT_EQ(in_document, mine);
    seen.insert(in_document.begin(), in_document.end());
    EXPECT_TRUE(std::filesystem::exists(files.status()));
    EXPECT_FALSE(std::filesystem::exists(files.premature()));
  }
  EXPECT_EQ(seen, std::set<std::string>(golden.begin(), golden.end()));
}

}  // namespace
