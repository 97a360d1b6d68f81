#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runner/golden/text_source.h"

namespace runner::golden {

/// Bytes of a tool's text that one failure message or output block shows at most: enough for
/// any message meant to be read, small enough that a flood of output keeps the report small.
inline constexpr std::size_t shown_text_limit = 64 * 1024;

/// Bytes that one byte list in a failure message shows at most (each takes up to five
/// characters there).
inline constexpr std::size_t shown_byte_list_limit = 8 * 1024;

/// A text longer than a limit, cut to its start and end.
struct ShortenedText {
  std::string_view start;
  std::size_t left_out = 0;  ///< bytes between `start` and `end`; 0 when nothing was cut
  std::string_view end;
};

/// The text whole when it fits `limit`, else its first and last halves of the limit, cut where
/// no UTF-8 sequence is split.
ShortenedText shorten(std::string_view text, std::size_t limit);

/// The bytes of a text longer than a limit that `shorten` looks at, so that a text never held
/// whole (a long line of a file) is cut the same way: its first `limit / 2 + 1` bytes and its
/// last `limit - limit / 2`.
struct TextEnds {
  std::string_view first;
  std::string_view last;
  std::size_t size = 0;  ///< of the whole text, more than the limit
};
TextEnds ends_for_shortening(std::string_view text, std::size_t limit);
ShortenedText shorten(const TextEnds& ends, std::size_t limit);

/// "[... N bytes left out ...]", where a shortened text was cut.
std::string left_out_marker(std::size_t bytes);

/// A tool's text as a failure shows it: decoded as UTF-8 with invalid sequences replaced,
/// control characters other than line feed and tab escaped (`printable_text`), and above
/// `limit` bytes only its start and end, with the number of bytes left out between them.
std::string shown_text(std::string_view text, std::size_t limit = shown_text_limit);

/// Bytes as a list of decimal numbers ("[104, 105, 10]"); above `limit` bytes only the first
/// and last halves of the limit, with the number of bytes left out between them.
std::string shown_byte_list(std::string_view bytes, std::size_t limit = shown_byte_list_limit);
std::string shown_byte_list(const TextSource& bytes, std::size_t limit = shown_byte_list_limit);

}  // namespace runner::golden
