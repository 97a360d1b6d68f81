#pragma once

// The fixture of the end-to-end tests of cases as files: the golden suite built against a
// fixture project directory (golden_zix_relocated), whose golden folder each test fills afresh
// from the project's own and then writes case files into, and a run of it read back case by case.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "golden_test_programs.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "tests/support/golden_cases.h"
#include "tests/support/golden_suite_runs.h"
#include "tests/support/pretty_report.h"

namespace e2e {

namespace fs = std::filesystem;

/// A run of the suite and its pretty report read back.
struct CaseRun {
  ProgramRun run;
  test_support::PrettyReport report;

  /// What follows "test golden_<name> ... ", or "<not reported>".
  std::string result(const std::string& name) const {
    const auto found = report.results.find("golden_" + name);
    return found == report.results.end() ? "<not reported>" : found->second;
  }
  /// The message of the failure that ended the case: its last failure report.
  std::string failure(const std::string& name) const {
    const auto found = report.failure_blocks.find("golden_" + name);
    if (found == report.failure_blocks.end()) return "<no failure>";
    const std::string& block = found->second;
    const std::size_t at = block.rfind(") panicked at ");
    const std::size_t start = block.find(":\n", at);
    if (at == std::string::npos || start == std::string::npos) return block;
    std::string message = block.substr(start + 2);
    if (const std::size_t note = message.find("\nnote: run with `"); note != std::string::npos) message.resize(note);
    while (message.ends_with("\n")) message.pop_back();
    return message;
  }
  /// The checks that let the case go on, as its block shows them: "<file>:<line>:<column>:\n
  /// <message>" each, in order; a block that also shows a case panicking gets "<panicked>".
  std::vector<std::string> recorded(const std::string& name) const {
    std::vector<std::string> found;
    const auto block = report.failure_blocks.find("golden_" + name);
    if (block == report.failure_blocks.end()) return found;
    const std::string& text = block->second;
    if (text.find(") panicked at ") != std::string::npos) found.push_back("<panicked>");
    constexpr std::string_view marker = ") failed a check at ";
    for (std::size_t at = text.find(marker); at != std::string::npos;) {
      const std::size_t next = text.find(marker, at + 1);
      const std::size_t start = at + marker.size();
      const std::size_t end = next == std::string::npos ? text.size() : text.rfind("\nthread '", next);
      std::string entry = text.substr(start, end - start);
      if (const std::size_t note = entry.find("\nnote: run with `"); note != std::string::npos) entry.resize(note);
      while (entry.ends_with("\n")) entry.pop_back();
      found.push_back(std::move(entry));
      at = next;
    }
    return found;
  }
  /// Every case of `results` had that result, and the run's status says whether any failed.
  void expect(const std::map<std::string, std::string>& results) const {
    bool failed = false;
    for (const auto& [name, expected] : results) {
      EXPECT_EQ(result(name), expected) << name << "\n" << run.out;
      failed = failed || expected == "FAILED";
    }
    EXPECT_EQ(run.exit_status, failed ? 101 : 0) << run.out << run.err;
  }
};

class CaseFileSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(root_);
    fs::create_directories(root_ + "/target/debug");
    fs::create_directories(dir_);
    fs::copy(std::string(test_paths::project) + "/tests/golden/zix", dir_, fs::copy_options::recursive);
    fs::copy_file(test_programs::zix, root_ + "/target/debug/zix.exe");
  }
  void TearDown() override { fs::remove_all(root_); }

  /// Writes a file of the golden directory, its folders made.
  void put(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(dir_ + "/" + relative).parent_path());
    write_file(dir_ + "/" + relative, bytes);
  }
  std::string golden(const std::string& relative) { return read_file(dir_ + "/" + relative); }
  bool has(const std::string& relative) { return platform::path_exists(dir_ + "/" + relative); }

  /// A run of the suite with a TMPDIR of its own, which no sandbox home outlives.
  CaseRun run(Names args, Env env = {}) {
    const platform::TempDir tmp = golden::testing::fixture_dir();
    ProgramOptions options;
    options.env = std::move(env);
    options.env["TMPDIR"] = tmp.path();
    // Proposals go to the fixture project's own build folder, never to this build's.
    options.env.emplace("GOLDEN_PENDING_DIR", root_ + "/build/golden-pending");
    options.working_directory = working_dir_.path();
    options.time_limit = std::chrono::seconds(120);
    CaseRun ran{run_program(test_programs::golden_zix_relocated, args, options), {}};
    ran.report = test_support::parse_pretty_report(ran.run.out);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "a sandbox home was left in " << tmp.path();
    return ran;
  }
  ProgramRun list() {
    ProgramOptions options;
    options.time_limit = std::chrono::seconds(60);
    return run_program(test_programs::golden_zix_relocated, {"--list"}, options);
  }
  /// The cases the suite lists now, by full name: what a run of all of them runs.
  Names listed() { return listed_cases(test_programs::golden_zix_relocated); }

  const std::string root_ = test_paths::relocated_project;
  const std::string dir_ = root_ + "/tests/golden/zix";
  const platform::TempDir working_dir_ = golden::testing::fixture_dir();
};

}  // namespace e2e
