#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/posix/fd.h"
#include "platform/posix/remove_tree_at.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using golden::testing::fixture_dir;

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
  TempDir dir = fixture_dir();
  // Made through descriptors: the chain's own path is too long for any path call.
  constexpr int levels = 200;
  const std::string name(30, 'd');
  static_assert(levels * 31 > PATH_MAX);
  posix::Fd current;
  {
    const posix::Fd fd(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    ASSERT_EQ(::mkdirat(fd.get(), "tree", 0700), 0);
    current = posix::Fd(::openat(fd.get(), "tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(::mkdirat(current.get(), name.c_str(), 0700), 0) << level;
    const posix::Fd file(::openat(current.get(), "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE(file.get(), 0);
    posix::Fd next(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    current.reset();
    ASSERT_GE(next.get(), 0);
    current = std::move(next);
  }
  current.reset();
  EXPECT_EQ(remove_tree(dir.path() + "/tree"), std::nullopt);
  EXPECT_FALSE(fs::exists(dir.path() + "/tree"));
}

TEST(RemoveTree, ALinkInPlaceOfTheRootIsRemovedItselfAndNotFollowed) {
  TempDir dir = fixture_dir();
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
    int ready_ends[2];
    if (::pipe(ready_ends) != 0) std::_Exit(4);
    posix::Fd ready(ready_ends[0]);
    posix::Fd ready_writer(ready_ends[1]);
    const pid_t swapper = ::fork();
    if (swapper == 0) swap_forever(home, canary, root + "/aside", ready_writer.get());
    char byte;
    if (::read(ready.get(), &byte, 1) != 1) std::_Exit(5);
    ready.reset();
    ready_writer.reset();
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
  TempDir dir = fixture_dir();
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

// ---- Mounts inside the tree ------------------------------------------------------------------

// The home every mount case starts from; the directories and the file that a case mounts on are
// among them.
const char* const home_layout[] = {"a/", "a/fa", "a/bound/", "a/b/", "a/b/fb", "a/b/file-mount", "a/b/c/",
                                   "a/b/c/fc", "a/b/c/bound/", "x/", "x/fx", "x/t/", "z/", "z/fz", "z/view/", "f"};

bool build_home(const std::string& home) {
  if (create_directories(home)) return false;
  for (std::string_view entry : home_layout) {
    const std::string path = home + "/" + std::string(entry);
    if (entry.ends_with('/') ? create_directories(path).has_value() : write_whole_file(path, "home").has_value())
      return false;
  }
  return true;
}

// What is left of `dir`: "." and every path in it, sorted; nothing when `dir` is gone.
std::vector<std::string> tree_listing(const std::string& dir) {
  std::vector<std::string> names;
  if (!fs::exists(fs::symlink_status(dir))) return names;
  names.push_back(".");
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(entry.path(), dir).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

struct MountCase {
  const char* what;
  const char* mount_point;  ///< relative to the home; empty: the home itself
  enum Source { outside_folder, outside_file, tmpfs, tree_folder } source;
  int error;                      ///< what the removal reports
  std::vector<std::string> left;  ///< what stays of the home; empty: all of it
  /// The folder outside has no permissions, and the removal runs as its owner (nobody), who may
  /// change its mode; it is root's test.
  bool locked_outside = false;
};

// Exit statuses of a mount case's child besides the removal's error number.
constexpr int no_namespace = 200;
constexpr int mount_failed = 201;
constexpr int filter_failed = 202;
constexpr int user_change_failed = 203;

// A mount namespace of the child's own, where its mounts are private: as root directly, as
// another user inside a user namespace of its own, where it is root.
bool enter_mount_namespace() {
  if (::unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (write_whole_file("/proc/self/setgroups", "deny") ||
        write_whole_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        write_whole_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Makes statx fail with ENOSYS, as on a kernel before it: mounts are then told from /proc.
bool refuse_statx() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_statx, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// In a child of its own: mounts what the case says and removes the home. Exits with the
// removal's error number (0: none), or one of the statuses above.
[[noreturn]] void remove_with_mount(const MountCase& c, const std::string& root, bool without_statx) {
  const std::string home = root + "/home";
  if (!enter_mount_namespace()) std::_Exit(no_namespace);
  const std::string target = home + (*c.mount_point != 0 ? "/" : "") + c.mount_point;
  const std::string source = c.source == MountCase::outside_folder ? root + "/outside"
                             : c.source == MountCase::outside_file ? root + "/outside-file"
                                                                   : home + "/a";
  const int mounted = c.source == MountCase::tmpfs
                          ? ::mount("none", target.c_str(), "tmpfs", 0, nullptr)
                          : ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
  if (mounted != 0) std::_Exit(mount_failed);
  if (c.source == MountCase::tmpfs && write_whole_file(target + "/inside", "tmpfs")) std::_Exit(mount_failed);
  if (c.locked_outside && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
    std::_Exit(user_change_failed);
  if (without_statx && !refuse_statx()) std::_Exit(filter_failed);
  const std::optional<SystemError> error = remove_tree(home);
  std::_Exit(error ? error->code : 0);
}

// Every file outside the tree, with its bytes.
std::vector<std::string> outside_files(const std::string& root) {
  std::vector<std::string> files;
  const auto add = [&](const fs::path& path) {
    std::string bytes;
    if (!read_whole_file(path.string(), bytes)) files.push_back(fs::relative(path, root).generic_string() + ": " + bytes);
  };
  if (fs::exists(root + "/outside"))
    for (const auto& entry : fs::recursive_directory_iterator(root + "/outside"))
      if (entry.is_regular_file()) add(entry.path());
  add(root + "/outside-file");
  std::sort(files.begin(), files.end());
  return files;
}

// Each case mounts something inside a fresh home (in a mount namespace of a child of its own)
// and removes the home there; once the namespace has ended with the child, what the case says
// is left of the home, everything outside is whole, and a second removal takes the rest.
void check_mount_cases(bool without_statx) {
  const MountCase cases[] = {
      {"a bind mount of a folder outside", "a/bound", MountCase::outside_folder, EXDEV, {".", "a", "a/bound"}},
      {"a bind mount deep down",
       "a/b/c/bound",
       MountCase::outside_folder,
       EXDEV,
       {".", "a", "a/b", "a/b/c", "a/b/c/bound"}},
      {"a bind mount of a file outside",
       "a/b/file-mount",
       MountCase::outside_file,
       EBUSY,
       {".", "a", "a/b", "a/b/file-mount"}},
      {"another file system", "x/t", MountCase::tmpfs, EXDEV, {".", "x", "x/t"}},
      {"a bind mount of a folder of the tree itself", "z/view", MountCase::tree_folder, EXDEV, {".", "z", "z/view"}},
      {"a bind mount on the home itself", "", MountCase::outside_folder, EXDEV, {}},
      {"a bind mount of a folder outside that its owner locked",
       "a/bound",
       MountCase::outside_folder,
       EXDEV,
       {".", "a", "a/bound"},
       true},
  };
  for (const MountCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir = fixture_dir();
    const std::string root = dir.path();
    const std::string home = root + "/home";
    ASSERT_TRUE(build_home(home));
    ASSERT_TRUE(fill_files(root + "/outside") && fill_files(root + "/outside/sub"));
    ASSERT_FALSE(write_whole_file(root + "/outside-file", "outside"));
    const std::vector<std::string> outside_before = outside_files(root);
    const std::vector<std::string> home_before = tree_listing(home);
    ASSERT_EQ(outside_before.size(), 2 * files_per_directory + 1);
    if (c.locked_outside) {
      if (::geteuid() != 0) GTEST_SKIP() << "giving the folders to another user needs root";
      ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
      for (const std::string& path : {home, root + "/outside", root + "/outside-file"}) {
        ASSERT_EQ(::lchown(path.c_str(), nobody, nobody), 0);
        if (fs::is_directory(fs::symlink_status(path))) {
          for (const auto& entry : fs::recursive_directory_iterator(path))
            ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
        }
      }
      ASSERT_EQ(::chmod((root + "/outside").c_str(), 0), 0);
    }
    struct stat outside_before_removal {};
    ASSERT_EQ(::stat((root + "/outside").c_str(), &outside_before_removal), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) remove_with_mount(c, root, without_statx);
    const int status = wait_with_limit(child, 60s);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    const int exit_code = WEXITSTATUS(status);
    if (exit_code == no_namespace) GTEST_SKIP() << "no mount namespace can be made here (needs root or user namespaces)";
    ASSERT_NE(exit_code, mount_failed);
    ASSERT_NE(exit_code, filter_failed) << "no seccomp filter can be set here";
    ASSERT_NE(exit_code, user_change_failed) << "cannot become the user nobody here";
    EXPECT_EQ(exit_code, c.error) << SystemError{exit_code}.describe();
    EXPECT_EQ(outside_files(root), outside_before);
    EXPECT_EQ(tree_listing(home), c.left.empty() ? home_before : c.left);
    struct stat outside {};
    ASSERT_EQ(::stat((root + "/outside").c_str(), &outside), 0);
    EXPECT_EQ(outside.st_mode, outside_before_removal.st_mode);
    EXPECT_EQ(remove_tree(home), std::nullopt);
    EXPECT_FALSE(fs::exists(home));
  }
}

TEST(RemoveTree, LeavesWhatIsMountedInsideWholeAndRemovesTheRest) { check_mount_cases(false); }

TEST(RemoveTree, TellsMountsApartThroughProcWithoutStatx) { check_mount_cases(true); }

TEST(RemoveTree, TheMountInProcIsTheOneStatxReports) {
  TempDir dir = fixture_dir();
  for (const std::string& path : {dir.path(), std::string("/"), std::string("/proc"), std::string("/dev")}) {
    SCOPED_TRACE(path);
    posix::Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    struct statx info {};
    const bool told =
        ::statx(fd.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID);
    const std::optional<std::uint64_t> from_proc = posix::mount_id_from_fdinfo(fd.get());
    fd.reset();
    if (!told) GTEST_SKIP() << "statx tells no mount here (Linux before 5.8)";
    EXPECT_EQ(from_proc, info.stx_mnt_id);
  }
}

}  // namespace
}  // namespace platform
