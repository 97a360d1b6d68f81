#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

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
