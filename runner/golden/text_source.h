#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runner::golden {

/// A text read in pieces: one in memory, or a golden file too large to hold beside the output
/// it is compared with. What reads it never holds more than a window of it.
class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual std::size_t size() const = 0;
  /// The bytes from `offset` on, at most `length` of them (fewer only at the end): a view of the
  /// text's own memory, or of `buffer` filled with them.
  virtual std::string_view read(std::size_t offset, std::size_t length, std::string& buffer) const = 0;
};

/// A text in memory, not copied.
class TextInMemory final : public TextSource {
 public:
  explicit TextInMemory(std::string_view text) : text_(text) {}
  std::size_t size() const override { return text_.size(); }
  std::string_view read(std::size_t offset, std::size_t length, std::string& buffer) const override;

 private:
  std::string_view text_;
};

/// A text made of pieces of other texts in memory, in order, none of them copied.
class TextPieces final : public TextSource {
 public:
  /// Adds a piece after the others; one that continues the last piece in memory joins it.
  void append(std::string_view piece);
  std::size_t size() const override { return size_; }
  std::string_view read(std::size_t offset, std::size_t length, std::string& buffer) const override;

 private:
  std::vector<std::string_view> pieces_;
  std::vector<std::size_t> starts_;  ///< the offset of each piece in the text
  std::size_t size_ = 0;
};

/// Bytes a reader of a source asks for at a time.
inline constexpr std::size_t source_chunk = 64 * 1024;

/// How many bytes the two texts share from their start.
std::size_t common_prefix(const TextSource& a, const TextSource& b);

/// How many bytes the two texts share at their end, at most `limit`.
std::size_t common_suffix(const TextSource& a, const TextSource& b, std::size_t limit);

/// Where the line holding the byte at `offset` starts: just after the last line feed before
/// it, or 0.
std::size_t line_start(const TextSource& text, std::size_t offset);

/// Where the first line feed at or after `offset` is; npos when there is none.
std::size_t next_line_feed(const TextSource& text, std::size_t offset);

/// How many line feeds the bytes [0, end) hold.
std::size_t count_line_feeds(const TextSource& text, std::size_t end);

/// The whole lines two texts start with and, beyond those, end with (a line with its line
/// feed, if it has one): what a line diff keeps and leaves out, found by comparing bytes.
struct SharedLines {
  std::size_t start = 0;  ///< bytes of the lines both start with, the same in both
  std::size_t end = 0;    ///< bytes of the lines both end with, the same in both
};
SharedLines shared_lines(const TextSource& a, const TextSource& b);

}  // namespace runner::golden
