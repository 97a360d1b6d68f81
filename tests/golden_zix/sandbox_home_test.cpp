/*
 * Checks the host settings text and the life of a sandbox home, from creation to removal or to the
 * warnings about a failed removal. Most of the home tests first point TMPDIR at a fixture
 * directory, so that the run folder and the homes in it land where the test can inspect them. A
 * home's destructor does the removal, so the tests end a scope or raise a failure and then look at
 * what is left on disk. The order of the locals matters: TMPDIR is restored before the fixture
 * directory goes.
 */
#include "runner/cases/sandbox_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "platform/run_folder.h"
#include "runner/run/config.h"
#include "runner/cases/paths.h"
#include "runner/cases/run_folder.h"
#include "tests/golden_zix/zix_suite.h"
#include "tests/support/case_checks.h"

namespace runner::cases {
namespace {

using ::golden::default_zix_path;
using ::golden::host_settings_text;
namespace fs = std::filesystem;
using ::golden::testing::failure_message;
using ::golden::testing::fixture_dir;
using ::golden::testing::ScopedEnv;

TEST(HostSettings, HoldsThePathInBothPlacesWithoutALineEnd) {
  EXPECT_EQ(
      host_settings_text("/src/proj/target/debug/zix.exe"),
      R"({"env":{"ZIX":"/src/proj/target/debug/zix.exe","LIVE":"/src/proj/target/debug/zix.exe live"},"hooks":{}})");
  const std::string p = "/a/b";
  // The fixed text is 44 characters and the path appears twice, so the 4 characters of `/a/b` give
  // 52; a trailing line end would make it 53.
  EXPECT_EQ(host_settings_text(p).size(), 44 + 2 * p.size());
}

TEST(HostSettings, EscapesWhatJsonCannotHoldVerbatim) {
  EXPECT_EQ(host_settings_text("/it's/caf\u00e9/zix"),
            "{\"env\":{\"ZIX\":\"/it's/caf\u00e9/zix\",\"LIVE\":\"/it's/caf\u00e9/zix live\"},\"hooks\":{}}");
  // The input holds one backslash and one real line feed; in the raw string they stand as two
  // backslashes and as a backslash followed by `n`.
  EXPECT_EQ(host_settings_text("/a\\b\n/zix"),
            R"({"env":{"ZIX":"/a\\b\n/zix","LIVE":"/a\\b\n/zix live"},"hooks":{}})");
  EXPECT_EQ(host_settings_text("/q\"/zix"),
            R"({"env":{"ZIX":"/q\"/zix","LIVE":"/q\"/zix live"},"hooks":{}})");
}

TEST(SandboxHome, HoldsOnlyTheSettingsFileAndIsGoneWhenReleased) {
  const platform::TempDir tmp = fixture_dir();
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  std::string path;
  {
    const SandboxHome home = make_sandbox_home();
    path = home.path();
    // In the run's folder, in the temporary directory.
    const fs::path run_folder = fs::path(path).parent_path();
    // Two levels lie below the fixture directory: the run folder, then the home.
    EXPECT_EQ(run_folder.parent_path(), fs::path(tmp.path()));
    EXPECT_TRUE(platform::is_run_folder_name(run_folder.filename().string(), "golden_zix")) << run_folder;
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(path))
      entries.push_back(fs::relative(entry.path(), path).generic_string());
    // Directory iteration has no specified order, so the entries are sorted before they are
    // compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{".claude", ".claude/settings.json"}));
    std::string settings;
    ASSERT_FALSE(platform::read_whole_file(home.join(".claude/settings.json"), settings));
    EXPECT_EQ(settings, host_settings_text(to_forward_slashes(default_zix_path())));
  }
  EXPECT_FALSE(fs::exists(path));
  // Only the home goes with its object; the run folder stays behind, empty.
  EXPECT_TRUE(fs::is_empty(fs::path(path).parent_path()));
}

TEST(SandboxHome, TheSettingsNameTheDefaultBuildWhateverZixBinarySays) {
  // ZIX_BINARY selects the tool that a case runs, while the settings file keeps naming the default
  // build.
  ScopedEnv other("ZIX_BINARY", "/opt/other/zix");
  const SandboxHome home = make_sandbox_home();
  std::string settings;
  ASSERT_FALSE(platform::read_whole_file(home.join(".claude/settings.json"), settings));
  EXPECT_NE(settings.find("\"ZIX\":\"" + default_zix_path() + "\""), std::string::npos) << settings;
  EXPECT_EQ(settings.find("/opt/other"), std::string::npos);
}

TEST(SandboxHome, IsRemovedWhenAFailureLeavesTheCase) {
  const platform::TempDir tmp = fixture_dir();
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  // The home lives inside the lambda, so unwinding destroys it before the failure is caught and
  // its message returned.
  EXPECT_EQ(failure_message([] {
              const SandboxHome home = make_sandbox_home();
              ASSERT_FALSE(platform::write_whole_file(home.join("tool-state"), "x"));
              runner::fail("check failed");
            }),
            "check failed");
  const std::string run_folder = run_folder_path(runner::SourceLocation::current());
  EXPECT_TRUE(fs::is_empty(run_folder));
}

// An immutable file stands for anything that keeps a home in place (even for root).
TEST(SandboxHome, AHomeThatCannotBeRemovedIsNamedInTheCasesOutput) {
  const platform::TempDir tmp = fixture_dir();
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  std::string path;
  // Declared outside the block so that the file is still pinned when the home's destructor tries
  // to remove it.
  std::optional<::golden::testing::PinnedFile> pinned;
  std::string said;
  {
    const SandboxHome home = make_sandbox_home();
    path = home.path();
    ASSERT_FALSE(platform::write_whole_file(home.join("pinned"), ""));
    pinned.emplace(home.join("pinned"));
    // The skip comes before the capture starts, since returning later would leave stderr captured.
    if (!pinned->pinned()) GTEST_SKIP() << "no immutable files here";
    ::testing::internal::CaptureStderr();
  }
  said = ::testing::internal::GetCapturedStderr();
  // Named again after the report, where a passing case's output does not hide it.
  ::testing::internal::CaptureStdout();
  // The file must still be pinned here, so that removing the run folder is refused for the same
  // reason as the home.
  finish_run_folder(runner::RunnerConfig{});
  const std::string after_report = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(pinned->unpin());
  EXPECT_TRUE(fs::exists(path));
  const std::string refusal = ::golden::testing::system_errors::pinned_file_removal().describe();
  const std::string line = "warning: could not remove the sandbox home `" + path + "`: " + refusal + "\n";
  EXPECT_EQ(said, line);
  const std::string run_folder = fs::path(path).parent_path().string();
  EXPECT_EQ(after_report, line + "warning: could not remove the run folder `" + run_folder + "`: " + refusal + "\n");
  // Possible only after the unpin above; both earlier removals left the folder in place.
  fs::remove_all(run_folder);
}

TEST(SandboxHome, AFailureToCreateItIsAnUnexpectedError) {
  const platform::TempDir tmp = fixture_dir();
  // In the platform's own spelling, as the temporary directory is read back.
#ifdef _WIN32
  const std::string missing = tmp.path() + "\\missing";
#else
  const std::string missing = tmp.path() + "/missing";
#endif
  // The directory named here is never created, so making a folder in it has to fail.
  ScopedEnv tmpdir("TMPDIR", missing);
  EXPECT_EQ(failure_message([] { make_sandbox_home(); }),
            "unexpected error result: cannot make a folder in TMPDIR `" + missing + "`: " +
                ::golden::testing::system_errors::missing_folder().describe());
}

}  // namespace
}  // namespace runner::cases
