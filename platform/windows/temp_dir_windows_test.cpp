/*
 * Exercises temporary directories and tree removal on the real file system: where a directory is
 * made and how it is named, what goes when a TempDir ends or is removed, and how remove_tree
 * treats links, missing paths and deep trees. The tests work inside directories from make(), and
 * helpers call the Windows API directly to set attributes and create links. TMPDIR and the current
 * directory belong to the whole process, so tests that change them cannot share it with others
 * running at the same time.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/temp_dir.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

// Turns a failed creation into an exception, which ends the test instead of letting it go on
// without a directory.
TempDir make() {
  auto created = TempDir::create();
  if (auto* error = std::get_if<SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<TempDir>(std::move(created));
}

// Adds the read-only bit to the attributes already set. A failed ASSERT_TRUE returns from this
// helper only; the calling test records the failure and goes on.
void make_read_only(const std::string& path) {
  const std::wstring wide = windows::to_wide(path);
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), ::GetFileAttributesW(wide.c_str()) | FILE_ATTRIBUTE_READONLY));
}

/// Removes TMPDIR for the lifetime of the object.
class WithoutTmpdir {
 public:
  // system_temp_dir() prefers TMPDIR to the folder GetTempPathW names, so a test of the latter has
  // to clear it first.
  WithoutTmpdir() {
    wchar_t value[32768];
    const DWORD size = ::GetEnvironmentVariableW(L"TMPDIR", value, 32768);
    if (size > 0) previous_ = std::wstring(value, size);
    ::SetEnvironmentVariableW(L"TMPDIR", nullptr);
  }
  ~WithoutTmpdir() {
    if (previous_) ::SetEnvironmentVariableW(L"TMPDIR", previous_->c_str());
  }

 private:
  // Stays empty when TMPDIR was unset or had no text; the destructor then restores nothing.
  std::optional<std::wstring> previous_;
};

TEST(TempDirWindows, IsAFreshEmptyUniquelyNamedDirectoryUnderTheSystemTemporaryFolder) {
  WithoutTmpdir no_tmpdir;
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  ASSERT_GT(length, 0u);
  std::string system = windows::to_utf8_lossy(std::wstring_view(buffer, length));
  // GetTempPathW ends its result in a backslash and system_temp_dir() strips it, so one is put
  // back for the comparison.
  EXPECT_EQ(system_temp_dir() + "\\", system);
  TempDir a = make();
  TempDir b = make();
  for (const TempDir* dir : {&a, &b}) {
    ASSERT_EQ(dir->path().rfind(system, 0), 0u) << dir->path();
    // The prefix removed here includes the backslash, which leaves the name alone: ".tmp" and six
    // more characters make ten.
    const std::string name = dir->path().substr(system.size());
    ASSERT_EQ(name.size(), 10u) << name;
    EXPECT_EQ(name.substr(0, 4), ".tmp");
    EXPECT_TRUE(path_exists(dir->path()));
  }
  EXPECT_NE(a.path(), b.path());
}

TEST(TempDirWindows, ReleaseRemovesEverythingInsideReadOnlyFilesIncluded) {
  std::string path;
  {
    TempDir dir = make();
    path = dir.path();
    // The file below is written through a\b\c, so the forward slash in "b/c" has to count as a
    // separator too.
    ASSERT_FALSE(create_directories(path + "\\a\\b/c"));
    ASSERT_FALSE(write_whole_file(path + "\\a\\b\\c\\file", "bytes"));
    ASSERT_FALSE(write_whole_file(path + "\\read-only", "kept?"));
    // Windows refuses to delete a file or directory that carries the read-only attribute, so the
    // removal has to deal with it here, on the inner file and on the directory around that file.
    make_read_only(path + "\\read-only");
    ASSERT_FALSE(create_directories(path + "\\locked"));
    ASSERT_FALSE(write_whole_file(path + "\\locked\\inner", ""));
    make_read_only(path + "\\locked\\inner");
    make_read_only(path + "\\locked");
    // A name longer than the old path limit, in a deep tree.
    std::string deep = path;
    // Twelve names of 30 letters, each after a backslash, add 12 * 31 = 372 characters, which is
    // past MAX_PATH (260) however short the root is.
    for (int i = 0; i < 12; ++i) deep += "\\" + std::string(30, static_cast<char>('a' + i));
    ASSERT_FALSE(create_directories(deep));
    ASSERT_FALSE(write_whole_file(deep + "\\file", "deep"));
    std::string read_back;
    ASSERT_FALSE(read_whole_file(deep + "\\file", read_back));
    EXPECT_EQ(read_back, "deep");
  }
  EXPECT_FALSE(path_exists(path));
}

TEST(TempDirWindows, RemoveSaysWhatStaysAndAFinishedTreeIsNoError) {
  TempDir dir = make();
  const std::string path = dir.path();
  const std::string held = path + "\\held";
  ASSERT_FALSE(write_whole_file(held, "open"));
  ASSERT_FALSE(write_whole_file(path + "\\free", ""));
  // Open without delete sharing, as a tool still running would hold it: it cannot go.
  windows::Handle file(::CreateFileW(windows::to_wide(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(file);
  const std::optional<SystemError> error = dir.remove();
  // The handle has to be closed before remove_tree below, which would otherwise meet the same
  // sharing violation.
  file.reset();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), "PermissionDenied") << error->describe();
  // The object gives up its path even though something stayed behind, so the rest is removed
  // through the saved copy.
  EXPECT_TRUE(dir.path().empty());
  EXPECT_TRUE(path_exists(held));
  // One entry that cannot go does not keep its neighbour from being removed.
  EXPECT_FALSE(path_exists(path + "\\free"));
  // Once closed the rest goes, and a tree already gone is no error.
  EXPECT_EQ(remove_tree(path), std::nullopt);
  EXPECT_FALSE(path_exists(path));
  EXPECT_EQ(remove_tree(path), std::nullopt);
}

TEST(TempDirWindows, ARelativeTmpdirBecomesAbsolute) {
  TempDir outer = make();
  wchar_t previous_cwd[MAX_PATH];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous_cwd), 0u);
  // A relative TMPDIR is resolved against the current directory at the time of the call, so this
  // comes before make(). The process also has to leave the directory again before outer is
  // destroyed, as Windows does not remove a directory that is a process's current one.
  ASSERT_TRUE(::SetCurrentDirectoryW(windows::to_wide(outer.path()).c_str()));
  ASSERT_FALSE(create_directories(outer.path() + "\\relative"));
  ::SetEnvironmentVariableW(L"TMPDIR", L"relative/");
  std::string path;
  {
    TempDir dir = make();
    path = dir.path();
    ::SetEnvironmentVariableW(L"TMPDIR", nullptr);
    ::SetCurrentDirectoryW(previous_cwd);
    // The current directory has been put back by now, so the path is found only because it is
    // absolute. The slash at the end of "relative/" must not leave a second separator.
    EXPECT_EQ(path.rfind(outer.path() + "\\relative\\.tmp", 0), 0u) << path;
    EXPECT_TRUE(path_exists(path));
  }
  EXPECT_FALSE(path_exists(path));
}

TEST(TempDirWindows, FilesKeepTheirBytesAndNonAsciiNames) {
  TempDir dir = make();
  const std::string path = dir.path() + "\\caf\xc3\xa9 \xe2\x9c\x93.bin";
  // The length is given because a null is among the seven bytes and would end a plain C string.
  // The line breaks would show any newline translation, and 0xff is never valid in UTF-8.
  const std::string bytes("a\r\nb\n\0\xff", 7);
  ASSERT_FALSE(write_whole_file(path, bytes));
  std::string read_back;
  ASSERT_FALSE(read_whole_file(path, read_back));
  EXPECT_EQ(read_back, bytes);
  EXPECT_TRUE(path_exists(path));
  auto missing = read_whole_file(dir.path() + "\\missing", read_back);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind(), "NotFound");
  // The path names a file, so no directory can be made below it.
  EXPECT_TRUE(create_directories(path + "\\below-a-file").has_value());
}

// For a link these are the attributes of the link itself, not of its target.
DWORD attributes_of(const std::string& path) { return ::GetFileAttributesW(windows::to_wide(path).c_str()); }

bool is_reparse_point(const std::string& path) {
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the check a missing path would pass for a
  // reparse point.
  const DWORD attributes = attributes_of(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Makes `link` (a new directory) a junction to the directory `target`, as mklink /J does.
bool make_junction(const std::string& link, const std::string& target) {
  if (create_directories(link)) return false;
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory at all, and
  // FILE_FLAG_OPEN_REPARSE_POINT opens the entry itself instead of following it.
  const windows::Handle handle(::CreateFileW(windows::to_wide(link).c_str(), GENERIC_WRITE, 0, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                             nullptr));
  if (!handle) return false;
  // The substitute name is a path in the NT namespace, hence the prefix before the drive letter.
  const std::wstring substitute = L"\\??\\" + windows::to_wide(target);
  const auto bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  // The mount-point layout: tag, data length, reserved, then substitute and print names (the
  // print name empty), each followed by a terminating null.
  std::vector<unsigned char> buffer(8 + 8 + bytes + 2 * sizeof(wchar_t));
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  // The data length leaves out the 8-byte header. For a target of 10 characters the substitute
  // name has 14, or 28 bytes: the buffer is 8 + 8 + 28 + 4 = 48 bytes, the data length 40, and the
  // offsets and lengths below are 0, 28, 30 and 0.
  const WORD data_length = static_cast<WORD>(buffer.size() - 8);
  const WORD offsets[4] = {0, bytes, static_cast<WORD>(bytes + sizeof(wchar_t)), 0};
  std::memcpy(buffer.data(), &tag, 4);
  std::memcpy(buffer.data() + 4, &data_length, 2);
  std::memcpy(buffer.data() + 8, offsets, sizeof offsets);
  // The vector starts zeroed, so the reserved field and both terminators need no writing.
  std::memcpy(buffer.data() + 16, substitute.data(), bytes);
  DWORD returned = 0;
  return ::DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                           nullptr, 0, &returned, nullptr) != 0;
}

// Symbolic links need developer mode or the privilege; the flag asks for the former.
bool make_symbolic_link(const std::string& link, const std::string& target, bool directory) {
  const DWORD flags = (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // The attribute is checked as well, so a call that reports success without making a reparse
  // point counts as a failure.
  return ::CreateSymbolicLinkW(windows::to_wide(link).c_str(), windows::to_wide(target).c_str(), flags) != 0 &&
         is_reparse_point(link);
}

// The names come back in a fixed order, so a caller can compare the whole list to see that both
// files survived.
std::vector<std::string> files_under(const std::string& dir) {
  std::vector<std::string> names;
  for (const char* name : {"\\keep", "\\inner\\keep"})
    if (path_exists(dir + name)) names.push_back(name);
  return names;
}

// Links of every kind, inside the tree and in place of the root, are removed themselves: what
// they point to keeps every file. Wine (up to 8 at least) makes no reparse points: there the
// Unix symbolic links of tests/wine stand in for them.
TEST(RemoveTreeWindows, ReparsePointsAreRemovedAsLinksAndWhatTheyPointToStays) {
  TempDir dir = make();
  const std::string outside = dir.path() + "\\outside";
  ASSERT_FALSE(create_directories(outside + "\\inner"));
  ASSERT_FALSE(write_whole_file(outside + "\\keep", "outside"));
  ASSERT_FALSE(write_whole_file(outside + "\\inner\\keep", "outside"));
  // The probe shows whether junctions work here, and later serves as the junction in place of a
  // root.
  if (!make_junction(dir.path() + "\\probe", outside) || !is_reparse_point(dir.path() + "\\probe"))
    GTEST_SKIP() << "this system makes no junctions (Wine)";
  const std::string tree = dir.path() + "\\tree";
  ASSERT_FALSE(create_directories(tree + "\\a\\b"));
  ASSERT_FALSE(write_whole_file(tree + "\\a\\b\\file", "tree"));
  EXPECT_TRUE(make_junction(tree + "\\a\\junction", outside));
  EXPECT_TRUE(make_junction(tree + "\\a\\b\\junction", outside + "\\inner"));
  // If the directory link fails, the file link is not tried; the junctions are tested either way.
  const bool symbolic = make_symbolic_link(tree + "\\a\\dir-link", outside, true) &&
                        make_symbolic_link(tree + "\\a\\b\\file-link", outside + "\\keep", false);
  EXPECT_EQ(remove_tree(tree), std::nullopt);
  EXPECT_FALSE(path_exists(tree));
  EXPECT_EQ(files_under(outside), (std::vector<std::string>{"\\keep", "\\inner\\keep"}));
  // A junction where the root was: the junction goes, not what it points to.
  EXPECT_EQ(remove_tree(dir.path() + "\\probe"), std::nullopt);
  EXPECT_EQ(attributes_of(dir.path() + "\\probe"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(files_under(outside), (std::vector<std::string>{"\\keep", "\\inner\\keep"}));
  // The skip comes last, so that the junction checks have already run and counted.
  if (!symbolic) GTEST_SKIP() << "junctions were checked, but symbolic links need developer mode here";
}

TEST(RemoveTreeWindows, AMissingTreeOrParentIsNoErrorAndADotNamesNoTree) {
  TempDir dir = make();
  EXPECT_EQ(remove_tree(dir.path() + "\\never-made"), std::nullopt);
  EXPECT_EQ(remove_tree(dir.path() + "\\never-made\\below"), std::nullopt);
  // A final dot is refused with an error, not resolved to the directory it stands for, which would
  // remove the parent.
  const std::optional<SystemError> dot = remove_tree(dir.path() + "\\.");
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->code, ERROR_INVALID_NAME);
  EXPECT_TRUE(path_exists(dir.path()));
}

TEST(RemoveTreeWindows, AFileInPlaceOfTheRootIsRemoved) {
  TempDir dir = make();
  ASSERT_FALSE(write_whole_file(dir.path() + "\\root", "file"));
  EXPECT_EQ(remove_tree(dir.path() + "\\root"), std::nullopt);
  EXPECT_FALSE(path_exists(dir.path() + "\\root"));
}

// Every level of a deep tree is entered and left again (its parent reopened by id), and no
// handle of the walk stays open.
TEST(RemoveTreeWindows, ADeepTreeLeavesNoHandleOpen) {
  TempDir dir = make();
  std::string deep = dir.path() + "\\tree";
  for (int level = 0; level < 60; ++level) deep += "\\d";
  ASSERT_FALSE(create_directories(deep));
  ASSERT_FALSE(write_whole_file(deep + "\\file", "deep"));
  // Counted after the tree is made, so only the removal lies between the two counts; one handle
  // left per "d" level would add 60.
  DWORD before = 0;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
  EXPECT_EQ(remove_tree(dir.path() + "\\tree"), std::nullopt);
  DWORD after = 0;
  ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
  EXPECT_FALSE(path_exists(dir.path() + "\\tree"));
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace platform
