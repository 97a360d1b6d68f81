/*
 * Exercises run folders against real temporary directories: how they are named, created and
 * locked, and which ones a sweep removes. A live folder comes from RunFolder::create_in and stays
 * locked while its object exists; a dead one is built by hand and never locked. Both kinds sit
 * under a parent that each test makes for itself, and the sweep runs in the same process. That
 * works because an flock belongs to the open file description, so the sweep's own descriptor is
 * refused even here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/run_folder.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Without the dash: create_in adds it, giving suite-<pid>- and six characters chosen by mkdtemp.
constexpr std::string_view prefix = "suite";

TempDir make_temp_dir() {
  auto created = TempDir::create();
  if (auto* error = std::get_if<SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<TempDir>(std::move(created));
}

// The caller must keep the result: its destruction gives up the lock and removes the folder.
RunFolder make_run_folder(const std::string& parent) {
  auto created = RunFolder::create_in(parent, prefix);
  if (auto* error = std::get_if<SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<RunFolder>(std::move(created));
}

// A folder such as a killed run leaves: a run folder's name, a home inside, no lock held.
std::string dead_run_folder(const std::string& parent, const std::string& name) {
  const std::string path = parent + "/" + name;
  // Both calls return an error or nothing, so true means failure. The nested file makes the sweep
  // delete a real tree, and its survival shows that a kept folder was not emptied.
  if (create_directories(path + "/.tmpabcdef/.claude") || write_whole_file(path + "/.tmpabcdef/.claude/settings.json", "{}"))
    throw std::runtime_error("cannot make " + path);
  return path;
}

TEST(RunFolder, NamesHaveThePrefixTheProcessAndSixLettersOrDigits) {
  struct Case {
    const char* name;
    bool matches;
  };
  // The near misses each break one part: abcde has five characters and abcdefg seven,
  // suite--abcdef has no process number, and 1x is not all digits.
  const Case cases[] = {
      {"suite-12-abcDE9", true},   {"suite-1-000000", true},    {"suite-12-abcde", false},
      {"suite-12-abcdefg", false}, {"suite--abcdef", false},    {"suite-1x-abcdef", false},
      {"suite-12-abc.ef", false},  {"suitex-12-abcdef", false}, {"other-12-abcdef", false},
      {"suite", false},            {"suite-12abcdef", false},   {".tmpabcdef", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_run_folder_name(c.name, prefix), c.matches) << c.name;
}

TEST(RunFolder, IsAPrivateLockedFolderNamedForTheRunAndGoneWhenReleased) {
  TempDir parent = make_temp_dir();
  std::string path;
  {
    RunFolder folder = make_run_folder(parent.path());
    path = folder.path();
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(parent.path()));
    EXPECT_TRUE(is_run_folder_name(name, prefix)) << name;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(name.rfind("suite-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // Makes the folder non-empty, so its release has to remove a tree.
    ASSERT_FALSE(create_directories(path + "/home/deep"));
    // Held: a sweep leaves it alone.
    EXPECT_TRUE(sweep_dead_run_folders(parent.path(), prefix).removed.empty());
    EXPECT_TRUE(fs::exists(path + "/home/deep"));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(RunFolder, ASweepRemovesDeadRunsFoldersAndNothingElse) {
  TempDir parent = make_temp_dir();
  const std::string p = parent.path();
  const std::string dead = dead_run_folder(p, "suite-4242-aBc123");
  const std::string dead_too = dead_run_folder(p, "suite-7-zzzzzz");
  // What the sweep must not touch: another suite's folder, names of another form, a file with
  // a run folder's name, a link with one (to a folder that looks dead), a live run's folder.
  const std::string other_suite = dead_run_folder(p, "other-4242-aBc123");
  const std::string near_name = dead_run_folder(p, "suite-4242-aBc1234");
  const std::string plain_home = dead_run_folder(p, ".tmpqwerty");
  // file00 and link00 have six letters or digits, so the name check lets both entries through and
  // their kind has to stop the sweep.
  ASSERT_FALSE(write_whole_file(p + "/suite-1-file00", "a file"));
  const std::string target = dead_run_folder(p, "link-target");
  fs::create_directory_symlink(target, p + "/suite-1-link00");
  RunFolder live = make_run_folder(p);
  ASSERT_FALSE(write_whole_file(live.path() + "/mine", ""));

  SweepResult result = sweep_dead_run_folders(p, prefix);
  // readdir gives no order. Sorted, suite-4242 comes before suite-7 because '4' is less than '7'.
  std::sort(result.removed.begin(), result.removed.end());
  EXPECT_EQ(result.removed, (std::vector<std::string>{dead, dead_too}));
  EXPECT_TRUE(result.unremoved.empty());
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(dead_too));
  for (const std::string& kept : {other_suite, near_name, plain_home, target})
    EXPECT_TRUE(fs::exists(kept + "/.tmpabcdef/.claude/settings.json")) << kept;
  EXPECT_TRUE(fs::is_regular_file(p + "/suite-1-file00"));
  EXPECT_TRUE(fs::is_symlink(p + "/suite-1-link00"));
  EXPECT_TRUE(fs::exists(live.path() + "/mine"));
}

TEST(RunFolder, ASweepLeavesAnotherUsersFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  TempDir parent = make_temp_dir();
  // The ending has six letters, so the name qualifies and the owner alone decides: 65534 is not
  // the effective user 0.
  const std::string foreign = dead_run_folder(parent.path(), "suite-99-nobody");
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_TRUE(sweep_dead_run_folders(parent.path(), prefix).removed.empty());
  EXPECT_TRUE(fs::exists(foreign + "/.tmpabcdef/.claude/settings.json"));
}

TEST(RunFolder, AMissingParentIsNoErrorForASweepAndAnErrorForANewFolder) {
  TempDir parent = make_temp_dir();
  const SweepResult result = sweep_dead_run_folders(parent.path() + "/missing", prefix);
  EXPECT_TRUE(result.removed.empty());
  EXPECT_TRUE(result.unremoved.empty());
  // mkdtemp fails with ENOENT, which create_in returns at once instead of trying another name.
  auto created = RunFolder::create_in(parent.path() + "/missing", prefix);
  auto* error = std::get_if<SystemError>(&created);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, ENOENT);
}

}  // namespace
}  // namespace platform
