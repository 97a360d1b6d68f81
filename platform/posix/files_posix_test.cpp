#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/files.h"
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

}  // namespace
}  // namespace platform
