#include "platform/file_tree.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <variant>

#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "platform/windows/directory_handles.h"
#include "platform/windows/wide_text.h"

namespace platform::file_tree_tests {
namespace {

using golden::testing::fixture_dir;

const auto content = [](std::string bytes) {
  return [bytes](const WritePiece& write_piece) { return write_piece(bytes); };
};

// Written below the root by handle, folders made on the way, and read back; a file over the
// limit is refused naming it, a removal takes the one file.
TEST(FileTreeWindows, WritesReadsAndRemovesBelowTheRoot) {
  const TempDir tree = fixture_dir();
  ASSERT_FALSE(replace_file_below(tree.path(), "a/b/file", content("bytes")).has_value());
  ASSERT_FALSE(replace_file_below(tree.path(), "top", content("0123456789")).has_value());
  auto read_back = read_tree(tree.path(), 100);
  ASSERT_TRUE(std::holds_alternative<TreeEntries>(read_back));
  const TreeEntries expected{{"a/b/file", {TreeEntry::Kind::file, "bytes"}}, {"top", {TreeEntry::Kind::file, "0123456789"}}};
  EXPECT_EQ(std::get<TreeEntries>(read_back), expected);
  auto big = read_tree(tree.path(), 9);
  ASSERT_TRUE(std::holds_alternative<TreeError>(big));
  EXPECT_EQ(std::get<TreeError>(big).relative, "top");
  EXPECT_EQ(std::get<TreeError>(big).error.code, tree_entry_too_large_error().code);
  ASSERT_FALSE(remove_file_below(tree.path(), "a/b/file").has_value());
  ASSERT_FALSE(remove_file_below(tree.path(), "a/gone/never").has_value());
  read_back = read_tree(tree.path(), 100);
  ASSERT_TRUE(std::holds_alternative<TreeEntries>(read_back));
  EXPECT_EQ(std::get<TreeEntries>(read_back).size(), 1u);
  auto refused = replace_file_below(tree.path(), "top/under", content("x"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->relative, "top");
}

// A junction (which Wine cannot make, like a symbolic link) is a link of the tree: read by its
// target text, never entered, refused as a folder on the way, removed itself.
TEST(FileTreeWindows, AJunctionIsALinkNeverEntered) {
  if (windows::under_wine()) GTEST_SKIP() << "Wine cannot create symbolic links or junctions";
  const TempDir tree = fixture_dir();
  const TempDir outside = fixture_dir();
  ASSERT_FALSE(replace_file_below(outside.path(), "victim", content("keep")).has_value());
  const std::string junction = tree.path() + "\\through";
  const std::string command = "cmd /c mklink /J \"" + junction + "\" \"" + outside.path() + "\" >NUL";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto read_back = read_tree(tree.path(), 100);
  ASSERT_TRUE(std::holds_alternative<TreeEntries>(read_back));
  const TreeEntries& entries = std::get<TreeEntries>(read_back);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries.begin()->first, "through");
  EXPECT_EQ(entries.begin()->second.kind, TreeEntry::Kind::link);
  auto refused = replace_file_below(tree.path(), "through/new", content("x"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->error.code, tree_folder_is_a_link_error().code);
  ASSERT_FALSE(remove_file_below(tree.path(), "through").has_value());
  auto outside_left = read_tree(outside.path(), 100);
  ASSERT_TRUE(std::holds_alternative<TreeEntries>(outside_left));
  EXPECT_EQ(std::get<TreeEntries>(outside_left).size(), 1u);
}

}  // namespace
}  // namespace platform::file_tree_tests
