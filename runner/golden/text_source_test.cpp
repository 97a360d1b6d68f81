/*
 * Checks the piecewise readers against plain std::string searches over the same bytes. Scattered
 * forces reads to cross piece borders, and random texts of up to three chunks make the scanning
 * functions carry their offsets from one window to the next.
 */
#include "runner/golden/text_source.h"

#include <gtest/gtest.h>

#include <random>

namespace runner::golden {
namespace {

// The text split into pieces that do not follow one another in memory.
struct Scattered {
  explicit Scattered(std::string_view text, std::size_t piece_size) {
    for (std::size_t at = 0; at < text.size(); at += piece_size)
      copies.emplace_back(text.substr(at, piece_size));
    // Appended only once `copies` is complete: growing the vector may move its strings, and views
    // taken earlier would then dangle.
    for (const std::string& copy : copies) pieces.append(copy);
  }
  std::vector<std::string> copies;
  TextPieces pieces;
};

TEST(TextPieces, ReadsAcrossPiecesAndJoinsNeighboursInMemory) {
  const std::string text = "one\ntwo\nthree\n";
  const Scattered scattered(text, 3);
  std::string buffer;
  EXPECT_EQ(scattered.pieces.size(), text.size());
  // Both bounds go one step too far on purpose, to cover a read at the very end and a length
  // beyond the text.
  for (std::size_t offset = 0; offset <= text.size(); ++offset)
    for (std::size_t length = 0; length <= text.size() + 1; ++length)
      EXPECT_EQ(scattered.pieces.read(offset, length, buffer), std::string_view(text).substr(offset, length));

  TextPieces joined;
  const std::string_view view = text;
  joined.append(view.substr(0, 4));
  joined.append(view.substr(4, 4));
  EXPECT_EQ(joined.read(0, 8, buffer).data(), text.data());  // one piece: a view, not a copy
}

TEST(TextSource, SharedEndsLineStartsAndLineFeedsOverChunks) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::string a(random() % (3 * source_chunk), 'x');
    for (char& c : a) c = "ab\n"[random() % 3];
    std::string b = a;
    // 'Z' is not among the letters of `a`, so the texts surely differ here.
    if (!b.empty()) b[random() % b.size()] = 'Z';
    // In odd rounds the tail ends in a letter `a` never holds, so the shared suffix is 0; in even
    // rounds it runs back to the 'Z'.
    b += round % 2 ? "tail" : "";
    // Pieces of `a` are much smaller than a chunk and those of `b` larger than its 65536 bytes, so
    // both copied and direct reads occur.
    const Scattered sa(a, 1000 + random() % 5000), sb(b, 70000);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
    EXPECT_EQ(common_prefix(sa.pieces, sb.pieces), prefix);
    std::size_t suffix = 0;
    while (suffix < a.size() && suffix < b.size() && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
      ++suffix;
    EXPECT_EQ(common_suffix(sa.pieces, sb.pieces, a.size()), suffix);
    EXPECT_EQ(common_suffix(sa.pieces, sb.pieces, 3), std::min<std::size_t>(suffix, 3));
    const std::size_t offset = a.empty() ? 0 : random() % a.size();
    // rfind also looks at the position it is given, hence offset - 1.
    const std::size_t feed_before = offset == 0 ? std::string::npos : a.rfind('\n', offset - 1);
    EXPECT_EQ(line_start(sa.pieces, offset), feed_before == std::string::npos ? 0 : feed_before + 1);
    EXPECT_EQ(next_line_feed(sa.pieces, offset), a.find('\n', offset));
    EXPECT_EQ(count_line_feeds(sa.pieces, offset),
              static_cast<std::size_t>(
                  std::count(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(offset), '\n')));
  }
}

}  // namespace
}  // namespace runner::golden
