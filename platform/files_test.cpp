/*
 * Exercises the piecewise replace_whole_file and FileReader on real files, each test in a
 * temporary directory of its own. Expected contents are built in memory and compared with what is
 * read back from disk. Failures are provoked too: a writer that returns an error or throws, a file
 * shortened while open, a directory and a missing path.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "platform/directory_listing.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

TempDir scratch() {
  auto created = TempDir::create();
  // Throws because ASSERT macros need a function returning void; GoogleTest reports the exception
  // as a failure of the calling test.
  if (auto* error = std::get_if<SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<TempDir>(std::move(created));
}

std::string content_of(const std::string& path) {
  std::string bytes;
  // An unreadable file yields a text no test expects, so the comparison fails instead of passing
  // on empty bytes.
  if (read_whole_file(path, bytes)) return "<unreadable>";
  return bytes;
}

// Written in pieces, the content is the pieces in order; an error or an exception from the
// writer leaves the old file and no temporary.
TEST(ReplaceWholeFile, TakesItsContentInPieces) {
  const TempDir dir = scratch();
  const std::string path = dir.path() + "/case.stdout";
  ASSERT_FALSE(replace_whole_file(path, [](const WritePiece& write) {
    for (int i = 0; i < 1000; ++i)
      if (auto error = write(std::to_string(i) + "\n")) return error;
    // Spelled out because both returns of the lambda must deduce the same type; std::nullopt would
    // not compile.
    return std::optional<SystemError>();
  }));
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(content_of(path), expected);
  const auto error = replace_whole_file(path, [](const WritePiece& write) {
    (void)write("partial");
    return std::optional<SystemError>(SystemError{28});  // as a full disk would
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, 28);
  EXPECT_THROW((void)replace_whole_file(path,
                                        [](const WritePiece& write) -> std::optional<SystemError> {
                                          (void)write("partial");
                                          throw std::runtime_error("stopped");
                                        }),
               std::runtime_error);
  EXPECT_EQ(content_of(path), expected);
  // The exact list also proves that neither failed replacement left a temporary, which would be a
  // second entry.
  EXPECT_EQ(list_files_below(dir.path()), std::vector<std::string>{"case.stdout"});
}

TEST(FileReader, ReadsAnyWindowOfARegularFileAndRefusesADirectory) {
  const TempDir dir = scratch();
  const std::string path = dir.path() + "/golden";
  const std::string content = "0123456789abcdef";
  ASSERT_FALSE(write_whole_file(path, content));
  auto opened = FileReader::open(path);
  ASSERT_TRUE(std::holds_alternative<FileReader>(opened));
  const FileReader reader = std::get<FileReader>(std::move(opened));
  EXPECT_EQ(reader.size(), content.size());
  char buffer[6];
  // With 16 bytes and a 6-byte buffer: 0 gives "012345", 12 only "cdef", 16 and 40 nothing.
  for (const std::size_t offset : {0u, 3u, 12u, 16u, 40u}) {
    const auto got = reader.read_at(offset, buffer);
    ASSERT_TRUE(std::holds_alternative<std::size_t>(got)) << offset;
    // The offset is clamped because substr throws past the end, as 40 would.
    EXPECT_EQ(std::string_view(buffer, std::get<std::size_t>(got)),
              std::string_view(content).substr(std::min<std::size_t>(offset, content.size()), 6))
        << offset;
  }
  // Cut short since it was opened: a read before the size it had fails rather than ending.
  ASSERT_FALSE(write_whole_file(path, "0123"));
  // Offset 8 lies below the remembered size of 16 but past the 4 bytes left.
  EXPECT_TRUE(std::holds_alternative<SystemError>(reader.read_at(8, buffer)));
  EXPECT_TRUE(std::holds_alternative<SystemError>(FileReader::open(dir.path())));
  const auto missing = FileReader::open(dir.path() + "/none");
  ASSERT_TRUE(std::holds_alternative<SystemError>(missing));
  EXPECT_EQ(std::get<SystemError>(missing).kind(), "NotFound");
}

}  // namespace
}  // namespace platform
