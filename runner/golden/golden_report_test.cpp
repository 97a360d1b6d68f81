/*
 * Checks which files under a golden directory count as unused, against real temporary directories,
 * and how the closing lines print them. The directory tests mark files as used by full path first
 * and then compare the listing.
 */
#include "runner/golden/golden_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/temp_dir.h"
#include "runner/golden/used_files.h"

namespace runner::golden {
namespace {

// std::get throws if the directory could not be made, so a test never goes on without one.
platform::TempDir scratch() { return std::get<platform::TempDir>(platform::TempDir::create()); }

TEST(UnusedGoldenFiles, EveryFileBelowThatNoCheckUsedSortedHiddenOnesLeftOut) {
  const platform::TempDir dir = scratch();
  ASSERT_FALSE(platform::create_directories(dir.path() + "/sub/deeper"));
  for (const char* file : {"used.txt", "stale.txt", "sub/deeper/old.bin", "sub/used.bin", ".gitkeep", "sub/.tmp1"})
    ASSERT_FALSE(platform::write_whole_file(dir.path() + "/" + file, "x")) << file;
  note_golden_file_used(dir.path() + "/used.txt");
  // Marked with backslashes although the listing uses forward slashes: both spellings must name
  // the same file.
  note_golden_file_used(dir.path() + "\\sub\\used.bin");
  EXPECT_EQ(unused_golden_files(dir.path()),
            (std::vector<std::string>{dir.path() + "/stale.txt", dir.path() + "/sub/deeper/old.bin"}));
}

#ifndef _WIN32
TEST(UnusedGoldenFiles, ALinkToADirectoryIsListedNeverEntered) {
  const platform::TempDir dir = scratch();
  const platform::TempDir outside = scratch();
  ASSERT_FALSE(platform::write_whole_file(outside.path() + "/secret.txt", "x"));
  // Were the link entered, the result would hold link/secret.txt, a file outside the golden
  // directory, instead of the link itself.
  std::filesystem::create_directory_symlink(outside.path(), dir.path() + "/link");
  EXPECT_EQ(unused_golden_files(dir.path()), std::vector<std::string>{dir.path() + "/link"});
}
#endif

TEST(UnusedGoldenFiles, AMissingDirectoryHasNone) {
  EXPECT_TRUE(unused_golden_files(scratch().path() + "/missing").empty());
}

TEST(UnusedFilesLines, CountThenOnePathALine) {
  EXPECT_EQ(unused_files_lines({}, false), "");
  // The count comes before the paths, which keep the order they were given in.
  EXPECT_EQ(unused_files_lines({"/x/a.txt", "/x/b/c.txt"}, false), "golden files no case used: 2\n  /x/a.txt\n  /x/b/c.txt\n");
  EXPECT_EQ(unused_files_lines({"/x/a.txt"}, true), "golden files no case used, removal proposed: 1\n  /x/a.txt\n");
}

}  // namespace
}  // namespace runner::golden
