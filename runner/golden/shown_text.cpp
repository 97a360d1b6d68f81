/*
 * Cuts long tool output to its two ends and turns the pieces into printable text or byte lists.
 * Cutting works on raw bytes and comes before decoding and escaping, so limits count input bytes
 * and an escape is never split.
 */
#include "runner/golden/shown_text.h"

#include "platform/utf8.h"
#include "runner/check/comparison_text.h"
#include "runner/golden/printable.h"

namespace runner::golden {
namespace {

// Continuation bytes have the top bits 10, as in 0xA9 & 0xC0 == 0x80.
bool continues_sequence(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// A UTF-8 sequence has at most three bytes after its first; invalid text may have longer runs,
// which are cut anywhere.
constexpr int max_continuation_bytes = 3;

std::string shown_piece(std::string_view bytes) {
  if (platform::is_valid_utf8(bytes)) return printable_text(bytes);
  return printable_text(platform::decode_utf8_lossy(bytes));
}

}  // namespace

// Needs a text longer than `limit`, or `substr` may be asked for more than there is. The extra
// byte in the first part lets `shorten` see whether a character runs across the cut.
TextEnds ends_for_shortening(std::string_view text, std::size_t limit) {
  return {text.substr(0, limit / 2 + 1), text.substr(text.size() - (limit - limit / 2)), text.size()};
}

ShortenedText shorten(const TextEnds& ends, std::size_t limit) {
  std::size_t start_end = limit / 2;
  // Moves the cut back to the start of the character it would split.
  for (int i = 0; i < max_continuation_bytes && start_end > 0 && continues_sequence(ends.first[start_end]);
       ++i)
    --start_end;
  // Offset in the whole text at which `ends.last` begins; it turns `end_start` into an index into
  // that view.
  const std::size_t last_start = ends.size - ends.last.size();
  std::size_t end_start = ends.size - (limit - limit / 2);
  for (int i = 0; i < max_continuation_bytes && end_start < ends.size &&
                  continues_sequence(ends.last[end_start - last_start]);
       ++i)
    ++end_start;
  return {ends.first.substr(0, start_end), end_start - start_end, ends.last.substr(end_start - last_start)};
}

ShortenedText shorten(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return {text, 0, {}};
  return shorten(ends_for_shortening(text, limit), limit);
}

std::string left_out_marker(std::size_t bytes) {
  std::string marker = "[... ";
  marker += std::to_string(bytes);
  marker += bytes == 1 ? " byte" : " bytes";
  marker += " left out ...]";
  return marker;
}

std::string shown_text(std::string_view text, std::size_t limit) {
  const ShortenedText cut = shorten(text, limit);
  std::string shown = shown_piece(cut.start);
  if (cut.left_out == 0) return shown;
  shown += left_out_marker(cut.left_out);
  shown += shown_piece(cut.end);
  return shown;
}

std::string shown_byte_list(std::string_view bytes, std::size_t limit) {
  return shown_byte_list(TextInMemory(bytes), limit);
}

std::string shown_byte_list(const TextSource& bytes, std::size_t limit) {
  std::string buffer;
  if (bytes.size() <= limit) return runner::byte_list(bytes.read(0, bytes.size(), buffer));
  const std::size_t start = limit / 2;
  const std::size_t end = limit - start;
  std::string list = runner::byte_list(bytes.read(0, start, buffer));
  list.pop_back();  // the closing bracket
  list += ", ";
  list += left_out_marker(bytes.size() - start - end);
  list += ", ";
  // Drops the opening bracket, so both halves read as one list.
  list += std::string_view(runner::byte_list(bytes.read(bytes.size() - end, end, buffer))).substr(1);
  return list;
}

}  // namespace runner::golden
