// Cases written as files, built for Windows and run under Wine: the suite built against a
// project directory that this test fills finds the case files written there with no build, feeds
// standard input itself (no bash needed), and skips a case that requires bash with its reason
// where there is none.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "golden_test_programs.h"
#include "platform/process.h"
#include "tests/support/case_file_texts.h"

namespace {

namespace fs = std::filesystem;

// Fixed when the test is compiled, so the line expected for the bash case below follows the
// build's setting and not a search for bash at run time.
constexpr bool shell_form_runs = GOLDEN_SHELL_FORM_RUNS;

// Binary mode keeps each "\n" a single byte on Windows too, so the files hold just the bytes
// given.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class CaseFilesUnderWine : public ::testing::Test {
 protected:
  // What an interrupted run left behind goes first, because copy_file refuses to overwrite. The
  // folders must exist before the copies, as copy_file creates none.
  void SetUp() override {
    fs::remove_all(root_);
    fs::create_directories(root_ / "target" / "debug");
    fs::create_directories(dir_);
    // A flat copy by file name: a subfolder in the source would make copy_file throw.
    for (const auto& entry : fs::directory_iterator(fs::path(test_paths::project) / "tests" / "golden" / "zix"))
      fs::copy_file(entry.path(), dir_ / entry.path().filename());
    fs::copy_file(test_programs::zix, root_ / "target" / "debug" / "zix.exe");
  }
  void TearDown() override { fs::remove_all(root_); }

  platform::ProcessExit run(std::vector<std::string> args) {
    auto result = platform::run_process(
        {test_programs::golden_zix_wine_cases, std::move(args), {{"GOLDEN_THREADS", "1"}, {"TERM", ""}},
         std::chrono::seconds(120)});
    // A start failure is recorded without ending the test, since a fatal assertion cannot be used
    // in a function that returns a value. The caller's checks then run on an empty result.
    if (auto* error = std::get_if<platform::SystemError>(&result)) {
      ADD_FAILURE() << "the suite did not start: " << error->describe();
      return {};
    }
    auto& exit = std::get<platform::ProcessExit>(result);
    EXPECT_FALSE(exit.timed_out) << "the suite outlived its limit";
    // `exit` is a reference into the variant, so without the move the captured output would be
    // copied.
    return std::move(exit);
  }

  // Must stay declared before dir_, whose initializer reads it. The path is the same for every
  // test of the fixture, so two of them cannot run at the same time.
  const fs::path root_ = test_paths::wine_cases_project;
  const fs::path dir_ = root_ / "tests" / "golden" / "zix";
};

TEST_F(CaseFilesUnderWine, StandardInputWithoutAShellAndASkipForWantOfBash) {
  write(dir_ / "deliver_line.case.toml", std::string(test_support::deliver_line_case));
  write(dir_ / "deliver_line.exitcode", "0\n");
  write(dir_ / "needs_bash.case.toml", "requires = [\"exec:bash\"]\n[[step]]\nshell = \"[TOOL] list\"\n");
  write(dir_ / "needs_bash.exitcode", "0\n");
  // A case's name is "golden_" and its file's name without ".case.toml". Exit code 0 is expected
  // with or without bash, so a skipped case must not count as a failure.
  const platform::ProcessExit ran = run({"--exact", "golden_deliver_line", "golden_needs_bash"});
  const std::string out = ran.out.to_string();
  EXPECT_EQ(ran.exit_code, 0) << out << ran.err.to_string();
  EXPECT_NE(out.find("test golden_deliver_line ... ok\n"), std::string::npos) << out;
  if (shell_form_runs)
    EXPECT_NE(out.find("test golden_needs_bash ... ok\n"), std::string::npos) << out;
  else
    EXPECT_NE(out.find("test golden_needs_bash ... ignored, requires exec:bash: bash was not found on the search path\n"),
              std::string::npos)
        << out;

  // The two cases written above and nine others.
  const platform::ProcessExit listed = run({"--list"});
  EXPECT_NE(listed.out.to_string().find("\n11 tests, 0 benchmarks\n"), std::string::npos) << listed.out.to_string();
}

}  // namespace
