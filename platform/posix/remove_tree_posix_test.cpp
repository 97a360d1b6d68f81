#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TempDir make() {
  auto created = TempDir::create();
  if (auto* error = std::get_if<SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<TempDir>(std::move(created));
}

// Waits for a forked child for at most `limit`, then kills it: a hang fails, never blocks.
int wait_with_limit(pid_t child, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() > give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(5ms);
  }
}

TEST(RemoveTree, RemovesAChainDeeperThanPathMax) {
  TempDir dir = make();
  // Made through descriptors: the chain's own path is too long for any path call.
  constexpr int levels = 200;
  const std::string name(30, 'd');
  static_assert(levels * 31 > PATH_MAX);
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::mkdirat(fd, "tree", 0700), 0);
  int current = ::openat(fd, "tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::close(fd);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(::mkdirat(current, name.c_str(), 0700), 0) << level;
    const int file = ::openat(current, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    const int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(current);
    ASSERT_GE(next, 0);
    current = next;
  }
  ::close(current);
  EXPECT_EQ(remove_tree(dir.path() + "/tree"), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() + "/tree"));
}

TEST(RemoveTree, ALinkInPlaceOfTheRootIsRemovedItselfAndNotFollowed) {
  TempDir dir = make();
  ASSERT_FALSE(create_directories(dir.path() + "/outside/inner"));
  ASSERT_FALSE(write_whole_file(dir.path() + "/outside/inner/file", "keep"));
  fs::create_directory_symlink(dir.path() + "/outside", dir.path() + "/root");
  EXPECT_EQ(remove_tree(dir.path() + "/root"), std::nullopt);
  EXPECT_FALSE(fs::is_symlink(dir.path() + "/root"));
  EXPECT_TRUE(fs::exists(dir.path() + "/outside/inner/file"));
}

constexpr uid_t nobody = 65534;

// Rebuilds `home`: a/b/c and x/y, each holding files f0..f99, where the canary holds b/c and y
// with the same names. A removal that resolved a/... or x/... through a link to the canary
// would delete the canary's files.
constexpr int files_per_directory = 100;

bool fill_files(const std::string& dir) {
  if (create_directories(dir)) return false;
  for (int i = 0; i < files_per_directory; ++i)
    if (write_whole_file(dir + "/f" + std::to_string(i), "x")) return false;
  return true;
}

bool fill_home(const std::string& home) {
  return fill_files(home + "/a/b/c") && fill_files(home + "/a/b") && fill_files(home + "/a") &&
         fill_files(home + "/x/y") && fill_files(home + "/x");
}

bool canary_intact(const std::string& canary) {
  for (const char* dir : {"", "/b", "/b/c", "/y"})
    for (int i = 0; i < files_per_directory; ++i)
      if (!fs::exists(canary + dir + "/f" + std::to_string(i))) return false;
  return true;
}

// A tool's leftover process: swaps the home's directories for links to the canary, moves them
// away and back, as fast as it can.
[[noreturn]] void swap_forever(const std::string& home, const std::string& canary, const std::string& aside,
                               int ready) {
  (void)::write(ready, "r", 1);
  for (unsigned round = 0;; ++round) {
    const std::string target = round % 2 == 0 ? home + "/a" : home + "/a/b";
    const std::string link_to = round % 2 == 0 ? canary : canary + "/b";
    ::rename(target.c_str(), aside.c_str());
    ::symlink(link_to.c_str(), target.c_str());
    ::rename((home + "/x").c_str(), (aside + "-x").c_str());
    ::symlink(canary.c_str(), (home + "/x").c_str());
    // The links stay a moment, as long as a removal takes for a few entries.
    std::this_thread::sleep_for(std::chrono::microseconds(20 * (round % 8)));
    ::unlink((home + "/x").c_str());
    ::rename((aside + "-x").c_str(), (home + "/x").c_str());
    ::unlink(target.c_str());
    ::rename(aside.c_str(), target.c_str());
  }
}

// Exit codes: 0 every round left the canary intact; 10 + round: the canary was touched.
[[noreturn]] void race_rounds(const std::string& root, int rounds) {
  const std::string canary = root + "/canary";
  const std::string home = root + "/home";
  for (int round = 0; round < rounds; ++round) {
    if (!fill_home(home)) std::_Exit(2);
    int ready[2];
    if (::pipe(ready) != 0) std::_Exit(4);
    const pid_t swapper = ::fork();
    if (swapper == 0) swap_forever(home, canary, root + "/aside", ready[1]);
    char byte;
    if (::read(ready[0], &byte, 1) != 1) std::_Exit(5);
    ::close(ready[0]);
    ::close(ready[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 5)));
    (void)remove_tree(home);
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    if (!canary_intact(canary)) std::_Exit(10 + round);
    // Whatever the swapper put back meanwhile goes before the next round.
    (void)remove_tree(home);
    (void)remove_tree(root + "/aside");
    (void)remove_tree(root + "/aside-x");
  }
  std::_Exit(0);
}

TEST(RemoveTree, NeverLeavesTheTreeWhileALeftoverProcessSwapsInLinks) {
  TempDir dir = make();
  const std::string root = dir.path() + "/race";
  for (const char* dir : {"/canary", "/canary/b", "/canary/b/c", "/canary/y"}) ASSERT_TRUE(fill_files(root + dir));
  const bool privileged = ::geteuid() == 0;
  if (privileged) {
    // The race is meant as a user who may change nothing but their own files: the directories
    // become nobody's, and the child turns into nobody.
    for (const auto& entry : fs::recursive_directory_iterator(root))
      ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown(root.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (privileged && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
      std::_Exit(3);
    race_rounds(root, 100);
  }
  const int status = wait_with_limit(child, 120s);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "cannot become the user nobody here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the canary was touched in round " << WEXITSTATUS(status) - 10;
  EXPECT_TRUE(canary_intact(root + "/canary"));
}

}  // namespace
}  // namespace platform
