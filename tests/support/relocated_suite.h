#pragma once

// The golden suite built against a fixture project directory (golden_zix_relocated), for the
// end-to-end tests that swap its default tool and its golden files. Tests using it share the
// tree: their CTest entries hold the golden_relocated_project lock.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "golden_test_programs.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "tests/support/golden_suite_runs.h"

namespace e2e {

// The suite built against the fixture project directory.
class RelocatedSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::remove_all(root_);
    fs::create_directories(golden_dir_);
    fs::create_directories(root_ + "/target/debug");
    for (const auto& entry :
         fs::directory_iterator(std::string(test_paths::project) + "/tests/golden/zix"))
      fs::copy_file(entry.path(), golden_dir_ + "/" + entry.path().filename().string());
    fs::copy_file(test_programs::zix, default_tool_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  /// Replaces the default build with a script.
  void set_default_tool(const std::string& prelude) {
    std::filesystem::remove(default_tool_);
    write_file(default_tool_, tool_script(prelude), 0755);
  }
  /// Runs the nine specified cases.
  SuiteRun run(Env env = {}, Names args = specified_selection()) {
    env["GOLDEN_E2E_LOG"] = log_dir_.path();
    return run_suite(test_programs::golden_zix_relocated, std::move(env), working_dir_.path(), args);
  }
  /// Runs the nine specified cases within suite_time_limit.
  SuiteRun run_limited(Env env = {}, Names args = specified_selection()) {
    env["GOLDEN_E2E_LOG"] = log_dir_.path();
    return run_suite_limited(test_programs::golden_zix_relocated, std::move(env), working_dir_.path(), args);
  }
  /// The names in the golden directory that are temporaries of a replacement.
  Names temporaries() {
    Names found;
    for (const auto& entry : std::filesystem::directory_iterator(golden_dir_))
      if (entry.path().filename().string().find(".golden-tmp-") != std::string::npos)
        found.push_back(entry.path().filename().string());
    return found;
  }
  std::string golden(const std::string& file) { return read_file(golden_dir_ + "/" + file); }
  std::string log() {
    const std::string path = log_dir_.path() + "/calls";
    return platform::path_exists(path) ? read_file(path) : "";
  }

  const std::string root_ = test_paths::relocated_project;
  const std::string golden_dir_ = root_ + "/tests/golden/zix";
  const std::string default_tool_ = root_ + "/target/debug/zix.exe";
  const platform::TempDir log_dir_ = golden::testing::fixture_dir();
  const platform::TempDir working_dir_ = golden::testing::fixture_dir();
};

}  // namespace e2e
