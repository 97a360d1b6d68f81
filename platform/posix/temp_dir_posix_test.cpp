/*
 * Exercises temporary directories and tree removal on the real file system. The tests point TMPDIR
 * at an outer fixture directory where they need to see what is created or left behind. Descriptor
 * exhaustion runs in a death-test child, because it lowers a process-wide limit, and reports its
 * result through the exit code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/posix/fd.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "tests/support/scoped_env.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using golden::testing::fixture_dir;

TEST(TempDir, IsAFreshEmptyUniquelyNamedDirectoryUnderTmpdir) {
  TempDir outer = fixture_dir();
  const test_support::ScopedEnv tmpdir("TMPDIR", outer.path() + "/");
  TempDir a = fixture_dir();
  TempDir b = fixture_dir();
  for (const TempDir* dir : {&a, &b}) {
    const fs::path path(dir->path());
    EXPECT_EQ(path.parent_path(), fs::path(outer.path()));
    const std::string name = path.filename().string();
    // Four characters of ".tmp" plus the six that mkdtemp fills in make ten.
    ASSERT_EQ(name.size(), 10u) << name;
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
  }
  EXPECT_NE(a.path(), b.path());
}

TEST(TempDir, ReleaseRemovesEverythingInside) {
  TempDir outer = fixture_dir();
  const test_support::ScopedEnv tmpdir("TMPDIR", outer.path());
  std::string path;
  {
    TempDir dir = fixture_dir();
    path = dir.path();
    ASSERT_FALSE(create_directories(path + "/a/b/c"));
    ASSERT_FALSE(write_whole_file(path + "/a/b/c/file", "bytes"));
    fs::create_symlink(outer.path(), path + "/link-to-outside");
    // A tool may leave a directory it cannot be cleaned from by a plain recursive delete.
    ASSERT_FALSE(create_directories(path + "/locked/inner"));
    // Has to be written before the mode drops to 0, after which an unprivileged process could no
    // longer reach it.
    ASSERT_FALSE(write_whole_file(path + "/locked/inner/file", ""));
    ::chmod((path + "/locked").c_str(), 0);
  }
  EXPECT_FALSE(fs::exists(path));
  // The link was removed, not followed.
  EXPECT_TRUE(fs::is_directory(outer.path()));
  // Being empty also shows that the released directory, which was made in here through TMPDIR, is
  // gone.
  EXPECT_TRUE(fs::is_empty(outer.path()));
}

TEST(TempDir, MovedFromHandleRemovesNothing) {
  TempDir first = fixture_dir();
  const std::string path = first.path();
  TempDir second = std::move(first);
  // An empty path marks a handle that owns nothing; moving from it again and destroying the result
  // must leave the directory alone.
  EXPECT_TRUE(first.path().empty());
  { TempDir gone = std::move(first); }
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(second.path(), path);
}

// Exits 0 when a deep tree is removed while every descriptor is taken, until another thread
// gives some back a moment later.
[[noreturn]] void remove_while_out_of_descriptors(const std::string& root) {
  std::string deep = root + "/tree";
  for (int level = 0; level < 30; ++level) deep += "/d";
  // Each setup failure has an exit code of its own (2, 3 or 4), distinct from 1 for a failed
  // removal.
  if (create_directories(deep) || write_whole_file(deep + "/file", "x")) std::_Exit(2);
  // Lowers the hard limit too, which an unprivileged process cannot raise again.
  rlimit limit{64, 64};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(3);
  // The thread is running before the descriptors run out: starting one may itself need some
  // (a sanitizer's checks do).
  std::vector<posix::Fd> taken;
  // These flags hand the vector over: this thread alone touches it until all_taken is set, and the
  // other thread alone from then on.
  std::atomic<bool> running{false};
  std::atomic<bool> all_taken{false};
  std::thread giving_back([&taken, &running, &all_taken] {
    running.store(true);
    while (!all_taken.load()) std::this_thread::yield();
    // Gives the removal below time to run into the shortage before descriptors come back.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    taken.clear();
  });
  while (!running.load()) std::this_thread::yield();
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.emplace_back(fd);
  // The loop ended on a failed open, so errno still tells whether the limit was the cause.
  if (errno != EMFILE || taken.empty()) std::_Exit(4);
  all_taken.store(true);
  const std::optional<SystemError> error = remove_tree(root + "/tree");
  giving_back.join();
  std::_Exit(!error && !fs::exists(root + "/tree") ? 0 : 1);
}

TEST(RemoveTree, WaitsOutDescriptorExhaustion) {
  // This style runs the child as a fresh execution of the test program instead of continuing in a
  // plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir = fixture_dir();
  EXPECT_EXIT(remove_while_out_of_descriptors(dir.path()), ::testing::ExitedWithCode(0), "");
}

TEST(RemoveTree, AMissingTreeIsNoError) {
  TempDir dir = fixture_dir();
  EXPECT_EQ(remove_tree(dir.path() + "/never-made"), std::nullopt);
}

TEST(TempDir, AMissingTemporaryDirectoryIsASystemError) {
  TempDir outer = fixture_dir();
  const test_support::ScopedEnv tmpdir("TMPDIR", outer.path() + "/does-not-exist");
  auto created = TempDir::create();
  auto* error = std::get_if<SystemError>(&created);
  ASSERT_NE(error, nullptr);
  // The missing parent is reported, not created.
  EXPECT_EQ(error->code, ENOENT);
}

}  // namespace
}  // namespace platform
