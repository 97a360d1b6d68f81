/*
 * Runs tree reads and changes below a root against real entries in temporary folders. A read
 * answers either the entries or an error, and a change answers an optional error that is empty on
 * success. Errors are checked by their code and by a path relative to the root given, which is
 * empty when the root itself is refused. Where a link could lead out of the tree, a second folder
 * stands outside it to show whether the link was followed.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_tree.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"

namespace platform::file_tree_tests {
namespace {

namespace fs = std::filesystem;

using golden::testing::fixture_dir;

// The parent folders come first because ofstream creates a file but not the folders on its way.
void write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Follows links, so a test that cares whether the path itself is a link has to ask that
// separately.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes are captured by value, so the returned callable stays valid after the argument is
// gone. It hands them over in one piece and passes on the answer of write_piece.
const auto content = [](std::string bytes) {
  return [bytes](const WritePiece& write_piece) { return write_piece(bytes); };
};

// Files, links (to a file, a folder, nowhere) and a FIFO, each as what it is: nothing followed,
// nothing opened that could block.
TEST(FileTree, ReadsEveryEntryAsWhatItIsWithoutFollowingOrOpeningIt) {
  const TempDir tree = fixture_dir();
  const TempDir outside = fixture_dir();
  write(outside.path() + "/secret", "secret\n");
  write(tree.path() + "/a/b/file", "bytes");
  fs::create_symlink(outside.path() + "/secret", tree.path() + "/to_file");
  fs::create_symlink(outside.path(), tree.path() + "/a/to_folder");
  fs::create_symlink("nowhere", tree.path() + "/dangling");
  // Without a writer, a blocking open of this FIFO for reading would hang the test.
  ASSERT_EQ(::mkfifo((tree.path() + "/a/pipe").c_str(), 0644), 0);
  auto read_back = read_tree(tree.path(), 1024);
  ASSERT_TRUE(std::holds_alternative<TreeEntries>(read_back));
  // Folders have no entry of their own: a and a/b show only in the paths below them. A link
  // carries its target text as written, and nothing below a/to_folder is listed.
  const TreeEntries expected{
      {"a/b/file", {TreeEntry::Kind::file, "bytes"}},
      {"a/pipe", {TreeEntry::Kind::other, ""}},
      {"a/to_folder", {TreeEntry::Kind::link, outside.path()}},
      {"dangling", {TreeEntry::Kind::link, "nowhere"}},
      {"to_file", {TreeEntry::Kind::link, outside.path() + "/secret"}},
  };
  EXPECT_EQ(std::get<TreeEntries>(read_back), expected);
  // An unreadable file left out is not even opened.
  ASSERT_EQ(::chmod((tree.path() + "/a/b/file").c_str(), 0), 0);
  // Mode 0 makes an open fail for a user other than root, so a successful result shows that the
  // predicate was asked first. It gets the path relative to the root, and five entries become
  // four.
  auto left_out = read_tree(tree.path(), 1024, [](const std::string& relative) { return relative == "a/b/file"; });
  ASSERT_TRUE(std::holds_alternative<TreeEntries>(left_out));
  EXPECT_EQ(std::get<TreeEntries>(left_out).size(), expected.size() - 1);
  ASSERT_EQ(::chmod((tree.path() + "/a/b/file").c_str(), 0644), 0);
}

TEST(FileTree, RefusesALinkedRootAndAFileOverTheLimitNamingIt) {
  const TempDir tree = fixture_dir();
  // Eleven bytes, so that the limits 10 and 11 below fall on either side of the edge.
  write(tree.path() + "/real/big", std::string(11, 'x'));
  fs::create_symlink(tree.path() + "/real", tree.path() + "/linked");
  // The limit of 100 leaves the link as the only reason to refuse.
  auto linked = read_tree(tree.path() + "/linked", 100);
  ASSERT_TRUE(std::holds_alternative<TreeError>(linked));
  EXPECT_EQ(std::get<TreeError>(linked).relative, "");
  EXPECT_EQ(std::get<TreeError>(linked).error.code, tree_folder_is_a_link_error().code);
  auto big = read_tree(tree.path() + "/real", 10);
  ASSERT_TRUE(std::holds_alternative<TreeError>(big));
  EXPECT_EQ(std::get<TreeError>(big).relative, "big");
  EXPECT_EQ(std::get<TreeError>(big).error.code, tree_entry_too_large_error().code);
  // A file of exactly the limit is still accepted.
  EXPECT_TRUE(std::holds_alternative<TreeEntries>(read_tree(tree.path() + "/real", 11)));
}

// Deeper than the descriptors allowed: read whole, in a child whose limit is lowered.
TEST(FileTree, ReadsATreeDeeperThanTheDescriptorLimit) {
  const TempDir tree = fixture_dir();
  std::string relative;
  {
    fs::path at(tree.path());
    // Both paths grow in step: the real one to create the file, the relative one as the key
    // expected back. At 300 levels, a walk holding one descriptor per level would pass the limit
    // of 64 set below.
    for (int i = 0; i < 300; ++i) {
      at /= "d";
      relative += "d/";
    }
    fs::create_directories(at);
    write((at / "f").string(), "deep");
    relative += "f";
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on both paths, so destructors and exit handlers inherited from
  // the parent do not run twice.
  if (child == 0) {
    // Soft and hard limit both drop, which an unprivileged process cannot undo; in a child the
    // change ends with it.
    const rlimit low{64, 64};
    // Status 2 means the limit could not be set, which keeps it apart from 1, a wrong result of
    // the read.
    if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(2);
    auto read_back = read_tree(tree.path(), 100);
    const auto* entries = std::get_if<TreeEntries>(&read_back);
    ::_exit(entries != nullptr && entries->size() == 1 && entries->count(relative) == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Writes and removals stay below the real root: a link on the way is refused naming it, a link
// at the last part is replaced (its target never written) or removed itself.
TEST(FileTree, ChangesOnlyWhatIsBelowTheRealRoot) {
  const TempDir tree = fixture_dir();
  const TempDir outside = fixture_dir();
  write(outside.path() + "/victim", "keep\n");
  fs::create_symlink(outside.path(), tree.path() + "/through");
  fs::create_symlink(outside.path() + "/victim", tree.path() + "/last");
  // The link is a folder on the way here, not the last part, so the error names "through" and not
  // "through/new".
  auto refused = replace_file_below(tree.path(), "through/new", content("x"));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->relative, "through");
  EXPECT_EQ(refused->error.code, tree_folder_is_a_link_error().code);
  auto refused_removal = remove_file_below(tree.path(), "through/victim");
  ASSERT_TRUE(refused_removal.has_value());
  EXPECT_EQ(refused_removal->relative, "through");
  // Here the link is the last part, so it gives way to a regular file. The is_symlink check
  // matters, because reading through a surviving link could show the same bytes.
  EXPECT_FALSE(replace_file_below(tree.path(), "last", content("new\n")).has_value());
  EXPECT_FALSE(fs::is_symlink(tree.path() + "/last"));
  EXPECT_EQ(read(tree.path() + "/last"), "new\n");
  // Missing folders on the way are made.
  EXPECT_FALSE(replace_file_below(tree.path(), "made/below/file", content("m")).has_value());
  EXPECT_EQ(read(tree.path() + "/made/below/file"), "m");
  // The target is stored as text and not resolved against the root; seen from made, it leads to
  // the file last.
  EXPECT_FALSE(replace_link_below(tree.path(), "made/link", "../last").has_value());
  EXPECT_EQ(fs::read_symlink(tree.path() + "/made/link").string(), "../last");
  EXPECT_FALSE(remove_file_below(tree.path(), "through").has_value());
  // symlink_status looks at the link itself, so the answer does not depend on its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree.path() + "/through")));
  // Removing what is not there counts as success, even when its folder is missing too.
  EXPECT_FALSE(remove_file_below(tree.path(), "gone/never").has_value());
  EXPECT_EQ(read(outside.path() + "/victim"), "keep\n");
  // One entry left outside shows that "new" was not created through the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
  // The root given is itself a link, so the error has an empty path instead of naming "x".
  auto linked_root = replace_file_below(tree.path() + "/made/link", "x", content("x"));
  ASSERT_TRUE(linked_root.has_value());
  EXPECT_EQ(linked_root->relative, "");
}

}  // namespace
}  // namespace platform::file_tree_tests
