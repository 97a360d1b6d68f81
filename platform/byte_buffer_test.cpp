/*
 * Checks that ByteBuffer keeps its bytes through growth, two-step writes and moves. Each test
 * fills a buffer through its public calls and compares the view with the expected bytes, or the
 * data pointer where a move must not copy.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/byte_buffer.h"

namespace platform {
namespace {

TEST(ByteBuffer, KeepsItsContentAcrossGrowth) {
  // Grows from its first block past the size where new memory is prepared in bulk.
  ByteBuffer buffer;
  std::string expected;
  for (int i = 0; expected.size() < (std::size_t{5} << 20); ++i) {
    // Piece lengths keep changing, so appends end at varied distances from the capacity limit
    // instead of always filling it exactly.
    const std::string piece(static_cast<std::size_t>(1000 + i % 7919), static_cast<char>('a' + i % 26));
    buffer.append(piece);
    expected += piece;
  }
  EXPECT_TRUE(buffer == expected);
}

TEST(ByteBuffer, FreeSpaceIsFilledThenCommitted) {
  ByteBuffer buffer("ab");
  const std::span<char> space = buffer.free_space(3);
  ASSERT_GE(space.size(), 3u);
  std::memcpy(space.data(), "cde", 3);
  EXPECT_EQ(buffer.view(), "ab");
  buffer.commit(3);
  EXPECT_EQ(buffer.view(), "abcde");
  // The explicit length keeps the leading zero byte; built from the literal alone, the view would
  // be empty.
  buffer.append(std::string_view("\0z", 2));
  EXPECT_EQ(buffer.view(), std::string_view("abcde\0z", 7));
}

TEST(ByteBuffer, MovesWithoutCopyingAndClearsToEmpty) {
  ByteBuffer first("content");
  const char* data = first.data();
  ByteBuffer second = std::move(first);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second.data(), data);
  EXPECT_EQ(second.view(), "content");
  first = std::move(second);
  EXPECT_EQ(first.view(), "content");
  first.clear();
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(first.view(), "");
}

}  // namespace
}  // namespace platform
