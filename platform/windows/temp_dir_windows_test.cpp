#include <gtest/gtest.h>
#include <windows.h>

#include "platform/files.h"
#include "platform/temp_dir.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

TempDir make() {
  auto created = TempDir::create();
  if (auto* error = std::get_if<SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<TempDir>(std::move(created));
}

void make_read_only(const std::string& path) {
  const std::wstring wide = windows::to_wide(path);
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), ::GetFileAttributesW(wide.c_str()) | FILE_ATTRIBUTE_READONLY));
}

/// Removes TMPDIR for the lifetime of the object.
class WithoutTmpdir {
 public:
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
  std::optional<std::wstring> previous_;
};

TEST(TempDirWindows, IsAFreshEmptyUniquelyNamedDirectoryUnderTheSystemTemporaryFolder) {
  WithoutTmpdir no_tmpdir;
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  ASSERT_GT(length, 0u);
  std::string system = windows::to_utf8_lossy(std::wstring_view(buffer, length));
  EXPECT_EQ(system_temp_dir() + "\\", system);
  TempDir a = make();
  TempDir b = make();
  for (const TempDir* dir : {&a, &b}) {
    ASSERT_EQ(dir->path().rfind(system, 0), 0u) << dir->path();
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
    ASSERT_FALSE(create_directories(path + "\\a\\b/c"));
    ASSERT_FALSE(write_whole_file(path + "\\a\\b\\c\\file", "bytes"));
    ASSERT_FALSE(write_whole_file(path + "\\read-only", "kept?"));
    make_read_only(path + "\\read-only");
    ASSERT_FALSE(create_directories(path + "\\locked"));
    ASSERT_FALSE(write_whole_file(path + "\\locked\\inner", ""));
    make_read_only(path + "\\locked\\inner");
    make_read_only(path + "\\locked");
    // A name longer than the old path limit, in a deep tree.
    std::string deep = path;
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
  const HANDLE file = ::CreateFileW(windows::to_wide(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::optional<SystemError> error = dir.remove();
  ::CloseHandle(file);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), "PermissionDenied") << error->describe();
  EXPECT_TRUE(dir.path().empty());
  EXPECT_TRUE(path_exists(held));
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
  ASSERT_TRUE(::SetCurrentDirectoryW(windows::to_wide(outer.path()).c_str()));
  ASSERT_FALSE(create_directories(outer.path() + "\\relative"));
  ::SetEnvironmentVariableW(L"TMPDIR", L"relative/");
  std::string path;
  {
    TempDir dir = make();
    path = dir.path();
    ::SetEnvironmentVariableW(L"TMPDIR", nullptr);
    ::SetCurrentDirectoryW(previous_cwd);
    EXPECT_EQ(path.rfind(outer.path() + "\\relative\\.tmp", 0), 0u) << path;
    EXPECT_TRUE(path_exists(path));
  }
  EXPECT_FALSE(path_exists(path));
}

TEST(TempDirWindows, FilesKeepTheirBytesAndNonAsciiNames) {
  TempDir dir = make();
  const std::string path = dir.path() + "\\caf\xc3\xa9 \xe2\x9c\x93.bin";
  const std::string bytes("a\r\nb\n\0\xff", 7);
  ASSERT_FALSE(write_whole_file(path, bytes));
  std::string read_back;
  ASSERT_FALSE(read_whole_file(path, read_back));
  EXPECT_EQ(read_back, bytes);
  EXPECT_TRUE(path_exists(path));
  auto missing = read_whole_file(dir.path() + "\\missing", read_back);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind(), "NotFound");
  EXPECT_TRUE(create_directories(path + "\\below-a-file").has_value());
}

}  // namespace
}  // namespace platform
