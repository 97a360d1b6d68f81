/*
 * Sweeps a parent directory that holds one dead run folder, one folder with a different prefix and
 * one live RunFolder, and checks that only the dead one goes. The first two are laid out by hand
 * as plain directories, so no RunFolder object stands behind them. The live one comes from
 * RunFolder::create_in and has to stay in scope while the sweep runs.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "platform/run_folder.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view prefix = "suite";

TempDir make_temp_dir() {
  auto created = TempDir::create();
  if (auto* error = std::get_if<SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<TempDir>(std::move(created));
}

std::string dead_run_folder(const std::string& parent, const std::string& name) {
  const std::string path = parent + "\\" + name;
  // Both calls return an error when they fail, so a true value on either side means the folder is
  // incomplete.
  if (create_directories(path + "\\.tmpabcdef\\.claude") || write_whole_file(path + "\\.tmpabcdef\\.claude\\settings.json", "{}"))
    throw std::runtime_error("cannot make " + path);
  return path;
}

TEST(RunFolderWindows, ASweepRemovesDeadRunsFoldersAndLeavesLiveAndForeignOnes) {
  TempDir parent = make_temp_dir();
  const std::string p = parent.path();
  const std::string dead = dead_run_folder(p, "suite-4242-aBc123");
  const std::string foreign = dead_run_folder(p, "other-4242-aBc123");
  std::string live_path;
  {
    auto created = RunFolder::create_in(p, prefix);
    ASSERT_TRUE(std::holds_alternative<RunFolder>(created));
    const RunFolder& live = std::get<RunFolder>(created);
    live_path = live.path();
    EXPECT_TRUE(is_run_folder_name(fs::path(live_path).filename().string(), prefix)) << live_path;
    ASSERT_FALSE(write_whole_file(live_path + "\\mine", ""));
    const SweepResult result = sweep_dead_run_folders(p, prefix);
    EXPECT_EQ(result.removed, std::vector<std::string>{dead});
    EXPECT_TRUE(result.unremoved.empty());
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(foreign + "\\.tmpabcdef\\.claude\\settings.json"));
    EXPECT_TRUE(fs::exists(live_path + "\\mine"));
  }
  // The RunFolder went out of scope with the block above, and its folder has to go with it.
  EXPECT_FALSE(fs::exists(live_path));
}

}  // namespace
}  // namespace platform
