/*
 * Exercises the file functions against the real Windows file system: resolving paths, bounded
 * reads, comparing content, creating directories and replacing files. Each test gets its own
 * temporary directory from fresh_dir, builds entries in it and compares results and remaining
 * entries. Functions that return just an optional error are empty on success, so ASSERT_FALSE
 * around a setup call means it worked; those that return a variant hold either the answer or a
 * SystemError.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "platform/temp_dir.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace platform {
namespace {

// The TempDir goes into the caller's optional, so it lives until the test body ends while the test
// works with a copy of its path. ADD_FAILURE is used because gtest's fatal assertions need a
// function that returns void.
std::string fresh_dir(std::optional<TempDir>& holder) {
  auto created = TempDir::create();
  if (auto* error = std::get_if<SystemError>(&created)) {
    ADD_FAILURE() << "no temporary directory: " << error->describe();
    return {};
  }
  holder.emplace(std::get<TempDir>(std::move(created)));
  return holder->path();
}

// Without links (Wine makes none), the path comes back as the system names it, with what is not
// there yet appended as written and `..` read.
TEST(ResolvedPathWindows, NamesAnExistingFolderAndAppendsWhatIsNotThere) {
  std::optional<TempDir> holder;
  const std::string dir = fresh_dir(holder);
  ASSERT_FALSE(create_directory(dir + "\\inner"));
  ASSERT_FALSE(write_whole_file(dir + "\\file", "x"));
  // The expected paths below are built on the resolved directory, not on `dir`, since the
  // temporary path may itself be spelled differently from what the system reports.
  const auto base = resolved_path(dir);
  ASSERT_TRUE(std::holds_alternative<std::string>(base));
  const std::string& real = std::get<std::string>(base);
  EXPECT_EQ(real.rfind("\\\\?\\", 0), std::string::npos) << real;
  // The second row mixes separators: "/inner/../file" drops inner again and comes back as "\file".
  // In the last row a regular file stands where a folder would be needed, and the rest is still
  // appended instead of giving an error.
  const struct {
    std::string path;  // below the directory
    std::string resolved;
  } rows[] = {
      {"\\inner", "\\inner"},
      {"/inner/../file", "\\file"},
      {"\\inner\\new\\newer", "\\inner\\new\\newer"},
      {"\\file\\under a file", "\\file\\under a file"},
  };
  for (const auto& row : rows) {
    const auto resolved = resolved_path(dir + row.path);
    ASSERT_TRUE(std::holds_alternative<std::string>(resolved)) << row.path;
    EXPECT_EQ(std::get<std::string>(resolved), real + row.resolved) << row.path;
  }
}

// A link on the way is followed. Wine's CreateSymbolicLinkW reports success and makes nothing,
// so there the test has nothing to follow.
TEST(ResolvedPathWindows, FollowsALinkOnTheWay) {
  std::optional<TempDir> holder;
  const std::string dir = fresh_dir(holder);
  ASSERT_FALSE(create_directory(dir + "\\home"));
  ASSERT_FALSE(create_directory(dir + "\\elsewhere"));
  // The link's target is relative to the folder holding the link: from home, "..\elsewhere" is the
  // sibling folder elsewhere, so home\out\new must resolve to elsewhere\new.
  const std::wstring link = windows::to_wide(dir + "\\home\\out");
  const bool made = ::CreateSymbolicLinkW(link.c_str(), L"..\\elsewhere",
                                          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  // The attributes are those of the link itself, not of its target, so the reparse bit shows that
  // a link really exists. INVALID_FILE_ATTRIBUTES has all bits set and must be ruled out first, or
  // a missing entry would pass for a link.
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    GTEST_SKIP() << "no symbolic link could be made here (Wine makes none, and Windows only with the privilege or "
                    "developer mode)";
  const auto base = resolved_path(dir);
  const auto through = resolved_path(dir + "\\home\\out\\new");
  ASSERT_TRUE(std::holds_alternative<std::string>(base));
  ASSERT_TRUE(std::holds_alternative<std::string>(through));
  EXPECT_EQ(std::get<std::string>(through), std::get<std::string>(base) + "\\elsewhere\\new");
}

TEST(ReadRegularFileWindows, ReadsAFileUpToTheLimit) {
  std::optional<TempDir> dir;
  const std::string file = fresh_dir(dir) + "\\description";
  // The explicit length keeps what follows the NUL; built from the literal alone, the string would
  // end after "ab".
  ASSERT_FALSE(write_whole_file(file, std::string("ab\0cd", 5)));
  std::string bytes = "old";
  EXPECT_FALSE(read_regular_file(file, bytes, 100));
  EXPECT_EQ(bytes, std::string("ab\0cd", 5));
  // A limit below the file's size is no error here: the first 3 of the 5 bytes are delivered. The
  // earlier content of `bytes` is replaced, not added to.
  EXPECT_FALSE(read_regular_file(file, bytes, 3));
  EXPECT_EQ(bytes, std::string("ab\0", 3));
}

TEST(ReadRegularFileWindows, RefusesADirectoryAndANamedPipeWithoutTouchingThePipe) {
  std::optional<TempDir> dir;
  const std::string directory = fresh_dir(dir);
  std::string bytes = "old";
  const auto refused_directory = read_regular_file(directory, bytes, 100);
  ASSERT_TRUE(refused_directory);
  EXPECT_EQ(refused_directory->code, ERROR_ACCESS_DENIED) << refused_directory->describe();
  // A refusal also empties the buffer, so "old" cannot be mistaken for content that was read.
  EXPECT_EQ(bytes, "");

  // A server waiting for its one client: had the read opened the pipe, it would have taken
  // that instance and the client below could not connect.
  const std::wstring pipe_name =
      L"\\\\.\\pipe\\golden-read-regular-file-" + std::to_wstring(::GetCurrentProcessId());
  // The limit of one instance makes the check work: a single open would use it up. The pipe is
  // outbound, so the client further down asks for GENERIC_READ.
  windows::Handle server(::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                            4096, 4096, 0, nullptr));
  ASSERT_TRUE(server) << ::GetLastError();
  // The pipe is named with backslashes and with forward slashes, as Windows accepts both; NUL is a
  // device reached by a plain name.
  for (const std::string& path :
       {"\\\\.\\pipe\\golden-read-regular-file-" + std::to_string(::GetCurrentProcessId()),
        "//./pipe/golden-read-regular-file-" + std::to_string(::GetCurrentProcessId()), std::string("NUL")}) {
    bytes = "old";
    const auto refused = read_regular_file(path, bytes, 100);
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->kind(), "InvalidInput") << path << ": " << refused->describe();
    EXPECT_EQ(bytes, "") << path;
  }
  windows::Handle client(::CreateFileW(pipe_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(client) << "the pipe's only instance was taken: " << ::GetLastError();
  client.reset();
  server.reset();
}

TEST(ReadRegularFileWindows, AMissingFileIsNotFound) {
  std::optional<TempDir> dir;
  std::string bytes;
  const auto error = read_regular_file(fresh_dir(dir) + "\\missing", bytes, 100);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), "NotFound");
}

// What read_regular_file_within answered: "whole", "larger" or the error's kind.
std::string within(const std::string& path, std::string& bytes, std::size_t limit) {
  const auto read = read_regular_file_within(path, bytes, limit);
  if (const auto* error = std::get_if<SystemError>(&read)) return std::string(error->kind());
  return std::get<bool>(read) ? "whole" : "larger";
}

// The size of the open file decides: 2 GiB that were never written (SetEndOfFile) are refused
// without a read, one byte over a small limit as well, and a file of exactly the limit is read.
TEST(ReadRegularFileWithinWindows, RefusesAFileAboveTheLimitByItsSize) {
  std::optional<TempDir> dir;
  const std::string base = fresh_dir(dir);
  const std::string small = base + "\\small";
  ASSERT_FALSE(write_whole_file(small, std::string("ab\0cd", 5)));
  std::string bytes = "old";
  EXPECT_EQ(within(small, bytes, 5), "whole");
  EXPECT_EQ(bytes, std::string("ab\0cd", 5));
  // One byte over the limit gives no partial content, unlike read_regular_file, which returns the
  // first part.
  EXPECT_EQ(within(small, bytes, 4), "larger");
  EXPECT_EQ(bytes, "");

  const std::string large = base + "\\large";
  // Opened without sharing, so the handle has to be closed before the functions under test can
  // open the file.
  windows::Handle file(::CreateFileW(windows::to_wide(large).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file) << ::GetLastError();
  LARGE_INTEGER size{};
  // 2 << 30 is 2147483648, one more than a 32-bit int holds, hence the LONGLONG. The limit used
  // below is half of that.
  size.QuadPart = LONGLONG{2} << 30;
  const bool sized = ::SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get());
  file.reset();
  ASSERT_TRUE(sized) << ::GetLastError();
  bytes = "old";
  EXPECT_EQ(within(large, bytes, std::size_t{1} << 30), "larger");
  EXPECT_EQ(bytes, "");
  // A differing length is an ordinary "not equal", not an error.
  const auto same = file_content_equals(large, "x");
  ASSERT_TRUE(std::holds_alternative<bool>(same));
  EXPECT_FALSE(std::get<bool>(same));

  // The expected kind is derived from the error code, so the test does not depend on how that code
  // is named.
  EXPECT_EQ(within(base, bytes, 100), SystemError{ERROR_ACCESS_DENIED}.kind());
  EXPECT_EQ(within(base + "\\missing", bytes, 100), "NotFound");
}

TEST(FileContentEqualsWindows, ComparesEveryByteAndTheLength) {
  std::optional<TempDir> dir;
  const std::string file = fresh_dir(dir) + "\\golden";
  // Larger than one read, so that the comparison goes on across pieces.
  std::string content(200000, 'g');
  // A NUL in the middle would end a comparison that treated the content as a C string.
  content[150000] = '\0';
  ASSERT_FALSE(write_whole_file(file, content));
  // Differs at index 199999 alone, so a comparison that stops early would wrongly report equality.
  // The other unequal cases are one byte shorter, one byte longer and empty.
  std::string last_differs = content;
  last_differs.back() = 'h';
  const struct {
    std::string bytes;
    bool equal;
  } cases[] = {
      {content, true},        {last_differs, false}, {content.substr(0, content.size() - 1), false},
      {content + "g", false}, {"", false},
  };
  for (const auto& c : cases) {
    const auto same = file_content_equals(file, c.bytes);
    ASSERT_TRUE(std::holds_alternative<bool>(same));
    EXPECT_EQ(std::get<bool>(same), c.equal) << c.bytes.size() << " bytes";
  }
  // A file that cannot be opened yields the error, not false.
  const auto missing = file_content_equals(file + "-missing", content);
  ASSERT_TRUE(std::holds_alternative<SystemError>(missing));
  EXPECT_EQ(std::get<SystemError>(missing).kind(), "NotFound");
}

TEST(CreateDirectoryWindows, NeedsTheParentAndRefusesAnExistingEntry) {
  std::optional<TempDir> dir;
  const std::string base = fresh_dir(dir);
  EXPECT_FALSE(create_directory(base + "\\made"));
  EXPECT_TRUE(path_exists(base + "\\made"));
  const auto again = create_directory(base + "\\made");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind(), "AlreadyExists");
  // The parent is not created on the way; its absence is reported as NotFound.
  const auto orphan = create_directory(base + "\\missing\\child");
  ASSERT_TRUE(orphan);
  EXPECT_EQ(orphan->kind(), "NotFound");
}

// Names in a directory, for checking that no temporary is left beside a replaced file.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  // The first entry is already filled in by this call, hence the do-while. A directory that cannot
  // be listed gives an empty list, just like an empty one.
  const HANDLE find = ::FindFirstFileW(windows::to_wide(dir + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(windows::to_utf8_lossy(name));
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  // The order of a directory listing depends on the file system; sorting makes the result
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceWholeFileWindows, CreatesOrReplacesTheFileAndLeavesNothingElse) {
  std::optional<TempDir> dir;
  const std::string directory = fresh_dir(dir);
  const std::string file = directory + "\\case.stdout";
  ASSERT_FALSE(replace_whole_file(file, "first\r\n"));
  std::string bytes;
  ASSERT_FALSE(read_whole_file(file, bytes));
  EXPECT_EQ(bytes, "first\r\n");
  // 3 << 20 is 3145728 bytes. Going from this to "short" shows that no tail of the longer content
  // survives.
  const std::string large(3 << 20, 'L');
  ASSERT_FALSE(replace_whole_file(file, large));
  ASSERT_FALSE(read_whole_file(file, bytes));
  EXPECT_EQ(bytes, large);
  ASSERT_FALSE(replace_whole_file(file, "short"));
  ASSERT_FALSE(read_whole_file(file, bytes));
  EXPECT_EQ(bytes, "short");
  EXPECT_EQ(names_in(directory), std::vector<std::string>{"case.stdout"});
}

TEST(ReplaceWholeFileWindows, AFailureLeavesNoTemporary) {
  std::optional<TempDir> dir;
  const std::string directory = fresh_dir(dir);
  ASSERT_FALSE(create_directory(directory + "\\occupied"));
  // Two ways to fail: the parent folder is missing, or the target name belongs to a directory.
  EXPECT_TRUE(replace_whole_file(directory + "\\missing\\file", "new"));
  EXPECT_TRUE(replace_whole_file(directory + "\\occupied", "new"));
  // Seeing "occupied" still listed here is what gives the empty listing below its meaning: the
  // folder exists and nothing was left inside it.
  EXPECT_EQ(names_in(directory), std::vector<std::string>{"occupied"});
  EXPECT_EQ(names_in(directory + "\\occupied"), std::vector<std::string>{});
}

}  // namespace
}  // namespace platform
