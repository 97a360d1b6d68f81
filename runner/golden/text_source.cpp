/*
 * Reads texts piecewise and finds, by comparing bytes, what two of them share at either end. The
 * free functions walk a TextSource in steps of source_chunk, forwards or backwards, and finish
 * with each view before they read into the same buffer again. shared_lines combines them: the
 * common prefix is cut back to a line start, the common suffix is limited to what the prefix left
 * over, and a suffix that begins inside a line is trimmed to the next line feed.
 */
#include "runner/golden/text_source.h"

#include <algorithm>

namespace runner::golden {

std::string_view TextInMemory::read(std::size_t offset, std::size_t length, std::string&) const {
  return offset >= text_.size() ? std::string_view() : text_.substr(offset, length);
}

void TextPieces::append(std::string_view piece) {
  if (piece.empty()) return;
  // Joining leaves starts_ alone, since the longer piece still starts where it did; the two
  // vectors thus stay equally long.
  if (!pieces_.empty() && pieces_.back().data() + pieces_.back().size() == piece.data()) {
    pieces_.back() = std::string_view(pieces_.back().data(), pieces_.back().size() + piece.size());
  } else {
    pieces_.push_back(piece);
    starts_.push_back(size_);
  }
  size_ += piece.size();
}

std::string_view TextPieces::read(std::size_t offset, std::size_t length, std::string& buffer) const {
  if (offset >= size_) return {};
  // Clamped to what is left, so the loop that gathers bytes below cannot step past the last piece.
  length = std::min(length, size_ - offset);
  // The last piece starting at or before `offset` holds its byte: with starts 0, 3, 6 and offset
  // 4, upper_bound gives index 2, so piece 1. The first start is 0, so the subtraction never goes
  // below zero.
  std::size_t piece =
      static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) -
      1;
  const std::string_view first = pieces_[piece].substr(offset - starts_[piece]);
  if (first.size() >= length) return first.substr(0, length);
  buffer.assign(first);
  while (buffer.size() < length) buffer += pieces_[++piece].substr(0, length - buffer.size());
  return buffer;
}

std::size_t common_prefix(const TextSource& a, const TextSource& b) {
  std::string a_buffer, b_buffer;
  const std::size_t end = std::min(a.size(), b.size());
  for (std::size_t at = 0; at < end; at += source_chunk) {
    const std::string_view x = a.read(at, std::min(source_chunk, end - at), a_buffer);
    const std::string_view y = b.read(at, x.size(), b_buffer);
    const auto differ = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    if (differ.first != x.end()) return at + static_cast<std::size_t>(differ.first - x.begin());
  }
  return end;
}

std::size_t common_suffix(const TextSource& a, const TextSource& b, std::size_t limit) {
  std::string a_buffer, b_buffer;
  const std::size_t end = std::min({a.size(), b.size(), limit});
  for (std::size_t done = 0; done < end;) {
    const std::size_t length = std::min(source_chunk, end - done);
    const std::string_view x = a.read(a.size() - done - length, length, a_buffer);
    const std::string_view y = b.read(b.size() - done - length, length, b_buffer);
    // Compared backwards, so the distance from rbegin is the number of equal bytes at the end of
    // this window.
    const auto differ = std::mismatch(x.rbegin(), x.rend(), y.rbegin(), y.rend());
    if (differ.first != x.rend()) return done + static_cast<std::size_t>(differ.first - x.rbegin());
    done += length;
  }
  return end;
}

std::size_t line_start(const TextSource& text, std::size_t offset) {
  std::string buffer;
  // The search ends before `offset`, so a line feed at `offset` belongs to the line it closes: in
  // "ab\ncd" offset 2 gives 0 and offset 3 gives 3.
  for (std::size_t end = std::min(offset, text.size()); end > 0;) {
    const std::size_t length = std::min(source_chunk, end);
    const std::string_view piece = text.read(end - length, length, buffer);
    const std::size_t feed = piece.rfind('\n');
    if (feed != std::string_view::npos) return end - length + feed + 1;
    end -= length;
  }
  return 0;
}

std::size_t next_line_feed(const TextSource& text, std::size_t offset) {
  std::string buffer;
  for (std::size_t at = offset; at < text.size(); at += source_chunk) {
    const std::string_view piece = text.read(at, source_chunk, buffer);
    const std::size_t feed = piece.find('\n');
    if (feed != std::string_view::npos) return at + feed;
  }
  return std::string_view::npos;
}

std::size_t count_line_feeds(const TextSource& text, std::size_t end) {
  std::string buffer;
  std::size_t count = 0;
  for (std::size_t at = 0; at < end; at += source_chunk) {
    const std::string_view piece = text.read(at, std::min(source_chunk, end - at), buffer);
    count += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
  }
  return count;
}

SharedLines shared_lines(const TextSource& a, const TextSource& b) {
  SharedLines shared;
  shared.start = line_start(a, common_prefix(a, b));
  // Without this limit a line could count at both ends: for "x\nx\n" and "x\n" the start takes 2
  // bytes, which leaves 2 - 2 = 0 for the end.
  shared.end = common_suffix(a, b, std::min(a.size(), b.size()) - shared.start);
  const auto starts_line = [](const TextSource& text, std::size_t offset) {
    std::string buffer;
    return offset == 0 || text.read(offset - 1, 1, buffer) == "\n";
  };
  // Both texts need the check: "b\n" and "ab\n" share 2 bytes, which start a line in the first but
  // not in the second. The feed at 1 then leaves 2 - 1 - 1 = 0.
  if (!starts_line(a, a.size() - shared.end) || !starts_line(b, b.size() - shared.end)) {
    // Within the shared end a line feed in one text is one in the other.
    const std::size_t feed = next_line_feed(a, a.size() - shared.end);
    shared.end = feed == std::string_view::npos ? 0 : a.size() - feed - 1;
  }
  return shared;
}

}  // namespace runner::golden
