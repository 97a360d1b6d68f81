#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/files.h"
#include "platform/temp_dir.h"
#include "tests/support/scratch_directory.h"

namespace platform {
namespace {

using platform::test_support::ScratchDirectory;

TEST(ReadRegularFile, ReadsUpToTheLimitFollowingLinks) {
  const ScratchDirectory scratch;
  const std::string path = scratch.write("file", std::string(20000, 'a') + "end");
  std::filesystem::create_symlink(path, scratch.path() / "link");
  std::string out = "stale";
  ASSERT_EQ(read_regular_file(path, out, 1 << 20), std::nullopt);
  EXPECT_EQ(out, std::string(20000, 'a') + "end");
  ASSERT_EQ(read_regular_file(scratch.str() + "/link", out, 1 << 20), std::nullopt);
  EXPECT_EQ(out.size(), 20003u);
  ASSERT_EQ(read_regular_file(path, out, 10000), std::nullopt);
  EXPECT_EQ(out, std::string(10000, 'a'));
  ASSERT_EQ(read_regular_file(path, out, 0), std::nullopt);
  EXPECT_EQ(out, "");
}

// Every link on the way is followed, the scratch directory's own included; what is not there
// yet is appended as written; `.` and `..` are read where they stand.
TEST(ResolvedPath, FollowsEveryLinkAndKeepsWhatIsNotThereYet) {
  const ScratchDirectory scratch;
  const std::string real = std::filesystem::canonical(scratch.path()).string();
  std::filesystem::create_directories(scratch.path() / "home" / "inner");
  scratch.write("home/file", "x");
  std::filesystem::create_directory_symlink("..", scratch.path() / "home" / "up");
  std::filesystem::create_directory_symlink("inner", scratch.path() / "home" / "alias");
  std::filesystem::create_symlink("/", scratch.path() / "home" / "root");
  std::filesystem::create_symlink("nowhere", scratch.path() / "home" / "dangling");
  const struct {
    std::string path;  // below the scratch directory
    std::string resolved;
  } rows[] = {
      {"/home", real + "/home"},
      {"/home/up", real},
      {"/home/up/home/alias/new/newer", real + "/home/inner/new/newer"},
      {"/home/root", "/"},
      {"/home/root/no such folder/x", "/no such folder/x"},
      {"/home/dangling", real + "/home/dangling"},
      {"/home/./inner/../file", real + "/home/file"},
      {"/home/file/under a file", real + "/home/file/under a file"},
  };
  for (const auto& row : rows) {
    const auto resolved = resolved_path(scratch.str() + row.path);
    ASSERT_TRUE(std::holds_alternative<std::string>(resolved)) << row.path;
    EXPECT_EQ(std::get<std::string>(resolved), row.resolved) << row.path;
  }
}

// (A FIFO, which could block, is tried with a guard in the terminal description tests.)
TEST(ReadRegularFile, RefusesEverythingElse) {
  const ScratchDirectory scratch;
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {scratch.str() + "/missing", ENOENT},
      {scratch.str(), EISDIR},
      {"/dev/null", EINVAL},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    const auto error = read_regular_file(c.path, out, 100);
    ASSERT_TRUE(error.has_value()) << c.path;
    EXPECT_EQ(error->code, c.code) << c.path << ": " << error->describe();
    EXPECT_EQ(out, "") << c.path;
  }
}

// What read_regular_file_within answered: "whole", "larger" or the error's number.
std::string within(const std::string& path, std::string& out, std::size_t limit) {
  const auto read = read_regular_file_within(path, out, limit);
  if (const auto* error = std::get_if<SystemError>(&read)) return "error " + std::to_string(error->code);
  return std::get<bool>(read) ? "whole" : "larger";
}

// The size of the open file decides: a file of exactly the limit is read whole, a larger one is
// refused unread, 2 GiB that were never written (a sparse file) included.
TEST(ReadRegularFileWithin, ReadsAFileOfAtMostTheLimitAndRefusesALargerOneBySize) {
  const ScratchDirectory scratch;
  const std::string path = scratch.write("file", std::string(20000, 'a') + "end");
  std::string out = "stale";
  EXPECT_EQ(within(path, out, 20003), "whole");
  EXPECT_EQ(out, std::string(20000, 'a') + "end");
  EXPECT_EQ(within(path, out, 20002), "larger");
  EXPECT_EQ(out, "");

  const std::string sparse = scratch.write("sparse", "");
  std::filesystem::resize_file(sparse, std::uintmax_t{2} << 30);
  out = "stale";
  EXPECT_EQ(within(sparse, out, std::size_t{1} << 30), "larger");
  EXPECT_EQ(out, "");
  EXPECT_EQ(std::get<bool>(file_content_equals(sparse, "x")), false);

  for (const auto& [refused, code] : std::vector<std::pair<std::string, int>>{
           {scratch.str() + "/missing", ENOENT}, {scratch.str(), EISDIR}, {"/dev/null", EINVAL}})
    EXPECT_EQ(within(refused, out, 100), "error " + std::to_string(code)) << refused;
}

// A file whose size the system does not know (those of /proc read as empty) is read, and one
// that turns out longer than the limit is refused once a byte past it shows, never held whole.
TEST(ReadRegularFileWithin, AFileLongerThanItsSizeSaysIsStillBounded) {
  std::string out;
  EXPECT_EQ(within("/proc/self/status", out, 1 << 20), "whole");
  EXPECT_NE(out.find("\nPid:\t"), std::string::npos) << out;
  const std::size_t whole = out.size();
  EXPECT_EQ(within("/proc/self/status", out, 10), "larger");
  EXPECT_EQ(out, "");
  EXPECT_GT(whole, 10u);
}

TEST(FileContentEquals, ComparesEveryByteAndTheLength) {
  auto created = TempDir::create();
  ASSERT_TRUE(std::holds_alternative<TempDir>(created));
  const std::string path = std::get<TempDir>(created).path() + "/file";
  // Longer than one piece of the comparison, with the difference in the last piece.
  const std::string content = std::string(200000, 'x') + "end";
  ASSERT_FALSE(write_whole_file(path, content));
  struct Case {
    std::string bytes;
    bool equal;
  };
  const Case cases[] = {
      {content, true},
      {content.substr(0, content.size() - 1), false},
      {content + "!", false},
      {std::string(200000, 'x') + "enD", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto same = file_content_equals(path, c.bytes);
    ASSERT_TRUE(std::holds_alternative<bool>(same));
    EXPECT_EQ(std::get<bool>(same), c.equal) << c.bytes.size();
  }
  ASSERT_FALSE(write_whole_file(path, ""));
  EXPECT_EQ(std::get<bool>(file_content_equals(path, "")), true);
  const auto missing = file_content_equals(path + ".missing", "");
  ASSERT_TRUE(std::holds_alternative<SystemError>(missing));
  EXPECT_EQ(std::get<SystemError>(missing).code, ENOENT);
}

// Neither comparison nor read ever opens a FIFO for more than a look: without a writer, a
// blocking open would hang here.
TEST(FileContentEquals, RefusesAFifoADeviceAndADirectoryWithoutBlocking) {
  const ScratchDirectory scratch;
  const std::string fifo = scratch.str() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    int code;
  } cases[] = {{fifo, EINVAL}, {"/dev/zero", EINVAL}, {scratch.str(), EISDIR}};
  for (const auto& c : cases) {
    const auto same = file_content_equals(c.path, "");
    ASSERT_TRUE(std::holds_alternative<SystemError>(same)) << c.path;
    EXPECT_EQ(std::get<SystemError>(same).code, c.code) << c.path;
    std::string out;
    const auto read = read_regular_file(c.path, out, 100);
    ASSERT_TRUE(read.has_value()) << c.path;
    EXPECT_EQ(read->code, c.code) << c.path;
  }
}

std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string content_of(const std::string& path) {
  std::string bytes;
  if (auto error = read_whole_file(path, bytes)) {
    // Appended piece by piece: g++ 12 at -O3 misreads a short literal joined to a temporary
    // string as an overlapping copy (-Wrestrict).
    std::string shown = "<";
    shown += error->describe();
    shown += '>';
    return shown;
  }
  return bytes;
}

TEST(ReplaceWholeFile, CreatesOrReplacesTheFileAndLeavesNothingElse) {
  const ScratchDirectory scratch;
  const std::string path = scratch.str() + "/case.stdout";
  ASSERT_EQ(replace_whole_file(path, "first\n"), std::nullopt);
  EXPECT_EQ(content_of(path), "first\n");
  // Larger than any single write, and then shorter again: no trace of the longer content.
  const std::string large(3 << 20, 'L');
  ASSERT_EQ(replace_whole_file(path, large), std::nullopt);
  EXPECT_EQ(content_of(path), large);
  ASSERT_EQ(replace_whole_file(path, ""), std::nullopt);
  EXPECT_EQ(content_of(path), "");
  EXPECT_EQ(entries_of(scratch.str()), std::vector<std::string>{"case.stdout"});
}

// A rename replaces the directory entry, not the file behind it: an open reader of the old file
// keeps reading the old content whole.
TEST(ReplaceWholeFile, ANewInodeTakesTheNameSoOldReadersSeeTheOldContent) {
  const ScratchDirectory scratch;
  const std::string path = scratch.write("golden", "old content");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_EQ(replace_whole_file(path, "new"), std::nullopt);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(content_of(path), "new");
}

TEST(ReplaceWholeFile, KeepsTheOldPermissionsAndGivesANewFileTheUsualOnes) {
  const ScratchDirectory scratch;
  const std::string kept = scratch.write("kept", "x");
  ASSERT_EQ(::chmod(kept.c_str(), 0751), 0);
  ASSERT_EQ(replace_whole_file(kept, "y"), std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);

  const mode_t mask = ::umask(022);
  const std::string fresh = scratch.str() + "/fresh";
  const auto error = replace_whole_file(fresh, "z");
  ::umask(mask);
  ASSERT_EQ(error, std::nullopt);
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(ReplaceWholeFile, ALinkIsReplacedAndItsTargetNeverWritten) {
  const ScratchDirectory outside;
  const ScratchDirectory scratch;
  const std::string target = outside.write("precious", "outside content");
  const std::string link = scratch.str() + "/setup.exitcode";
  std::filesystem::create_symlink(target, link);
  ASSERT_EQ(replace_whole_file(link, "0\n"), std::nullopt);
  EXPECT_EQ(content_of(target), "outside content");
  EXPECT_EQ(content_of(link), "0\n");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  // A dangling link is replaced the same way.
  const std::string dangling = scratch.str() + "/dangling";
  std::filesystem::create_symlink(outside.str() + "/never-made", dangling);
  ASSERT_EQ(replace_whole_file(dangling, "1\n"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(outside.str() + "/never-made"));
  EXPECT_EQ(content_of(dangling), "1\n");
}

TEST(ReplaceWholeFile, AFailureLeavesTheOldFileAndNoTemporary) {
  const ScratchDirectory scratch;
  scratch.write("occupied/keep", "kept");
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {scratch.str() + "/missing/file", ENOENT},
      {scratch.str() + "/occupied", EISDIR},  // the rename cannot put a file over a directory
      {scratch.str() + "/occupied/keep/file", ENOTDIR},
      {scratch.str() + "/", EISDIR},
  };
  for (const auto& c : cases) {
    const auto error = replace_whole_file(c.path, "new");
    ASSERT_TRUE(error.has_value()) << c.path;
    EXPECT_EQ(error->code, c.code) << c.path << ": " << error->describe();
  }
  EXPECT_EQ(entries_of(scratch.str()), std::vector<std::string>{"occupied"});
  EXPECT_EQ(entries_of(scratch.str() + "/occupied"), std::vector<std::string>{"keep"});
  EXPECT_EQ(content_of(scratch.str() + "/occupied/keep"), "kept");
}

// What files_test.cpp cannot make everywhere: a FIFO and a device are refused without
// blocking, as read_regular_file refuses them.
TEST(FileReader, RefusesAFifoAndADeviceWithoutBlocking) {
  const ScratchDirectory scratch;
  const std::string fifo = scratch.str() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& refused : {fifo, std::string("/dev/zero")}) {
    const auto failed = FileReader::open(refused);
    ASSERT_TRUE(std::holds_alternative<SystemError>(failed)) << refused;
    EXPECT_EQ(std::get<SystemError>(failed).code, EINVAL) << refused;
  }
}

TEST(CreateDirectory, MakesOneLevelInAnExistingParentOnly) {
  auto created = TempDir::create();
  ASSERT_TRUE(std::holds_alternative<TempDir>(created));
  const std::string base = std::get<TempDir>(created).path();
  EXPECT_EQ(create_directory(base + "/one"), std::nullopt);
  EXPECT_TRUE(path_exists(base + "/one"));
  const auto missing_parent = create_directory(base + "/gone/two");
  ASSERT_TRUE(missing_parent.has_value());
  EXPECT_EQ(missing_parent->code, ENOENT);
  EXPECT_FALSE(path_exists(base + "/gone"));
}

}  // namespace
}  // namespace platform
