#include "runner/golden/shown_text.h"

#include "runner/check/comparison_text.h"
#include "runner/text/utf8.h"
#include "runner/golden/printable.h"

namespace golden {
namespace {

bool continues_sequence(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// A UTF-8 sequence has at most three bytes after its first; invalid text may have longer runs,
// which are cut anywhere.
constexpr int max_continuation_bytes = 3;

std::string shown_piece(std::string_view bytes) {
  if (runner::is_valid_utf8(bytes)) return printable_text(bytes);
  return printable_text(runner::decode_utf8_lossy(bytes));
}

}  // namespace

ShortenedText shorten(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return {text, 0, {}};
  std::size_t start_end = limit / 2;
  for (int i = 0; i < max_continuation_bytes && start_end > 0 && continues_sequence(text[start_end]); ++i)
    --start_end;
  std::size_t end_start = text.size() - (limit - limit / 2);
  for (int i = 0; i < max_continuation_bytes && end_start < text.size() && continues_sequence(text[end_start]);
       ++i)
    ++end_start;
  return {text.substr(0, start_end), end_start - start_end, text.substr(end_start)};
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
  if (bytes.size() <= limit) return runner::byte_list(bytes);
  const std::size_t start = limit / 2;
  const std::size_t end = limit - start;
  std::string list = runner::byte_list(bytes.substr(0, start));
  list.pop_back();  // the closing bracket
  list += ", ";
  list += left_out_marker(bytes.size() - start - end);
  list += ", ";
  list += std::string_view(runner::byte_list(bytes.substr(bytes.size() - end))).substr(1);
  return list;
}

}  // namespace golden
