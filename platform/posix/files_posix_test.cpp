#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/temp_dir.h"
#include "runner/terminal/test_support/scratch.h"

namespace platform {
namespace {

using runner::test_support::ScratchDirectory;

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
