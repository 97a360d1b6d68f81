/*
 * Escapes bytes for display in one pass that takes a whole UTF-8 sequence at a time, or a single
 * byte where none is valid. The three public functions share that pass and differ in the Mode they
 * choose, which decides whether line feeds, tabs and backslashes stay raw and whether a quote
 * character is escaped.
 */
#include "runner/golden/printable.h"

#include "platform/utf8.h"

namespace runner::golden {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// Length of the UTF-8 sequence that the lead byte announces; 0 for a byte that leads none.
std::size_t announced_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could begin only overlong forms,
  // and 0xF5 upwards would exceed U+10FFFF, so these lead nothing.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

char32_t code_point(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 1) return byte(0);
  // Expects a valid sequence. The shifted mask strips the length bits from the lead byte, then
  // each further byte adds six bits: E2 80 8E gives 0x2, 0x80, then 0x200E.
  char32_t c = byte(0) & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) c = (c << 6) | (byte(i) & 0x3F);
  return c;
}

// C1 controls, separators and the byte-order mark, and the bidirectional controls, which
// reorder what follows them on the line: shown raw, they could make a report say what the
// tool did not write.
bool invisible(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0x200E ||
         c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void append_byte_escape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += hex_digits[byte >> 4];
  out += hex_digits[byte & 0xF];
}

void append_code_point_escape(std::string& out, char32_t c) {
  std::string digits;
  for (; c != 0 || digits.size() < 4; c >>= 4) digits.insert(digits.begin(), hex_digits[c & 0xF]);
  out += "\\u{" + digits + "}";
}

enum class Mode { line, text, quoted };

// `quote` is escaped in Mode::quoted only.
void append_escaped(std::string& out, std::string_view bytes, Mode mode, char quote = '\0') {
  out.reserve(out.size() + bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = announced_length(lead);
    const std::string_view sequence = bytes.substr(at, length);
    // substr stops at the end of the input, so a sequence cut off there is shorter than announced.
    // Only the lead byte is escaped before the scan resumes: E2 followed by a final `A` gives
    // `\xE2A`.
    if (length == 0 || sequence.size() < length || !platform::is_valid_utf8(sequence)) {
      append_byte_escape(out, lead);
      ++at;
      continue;
    }
    at += length;
    const char32_t c = code_point(sequence);
    // Must precede the backslash branch, which would double the character. A carriage return is
    // not let through, as it could make a terminal overwrite the line.
    if (mode == Mode::text && (c == '\\' || c == '\t' || c == '\n'))
      out += static_cast<char>(c);
    else if (c == '\\' || (mode == Mode::quoted && c == static_cast<unsigned char>(quote)))
      (out += '\\') += static_cast<char>(c);
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c < 0x20 || c == 0x7F)
      append_byte_escape(out, lead);
    else if (invisible(c))
      append_code_point_escape(out, c);
    else
      out += sequence;
  }
}

std::string escaped(std::string_view bytes, Mode mode) {
  std::string out;
  append_escaped(out, bytes, mode);
  return out;
}

}  // namespace

std::string printable(std::string_view bytes) { return escaped(bytes, Mode::line); }

std::string printable_text(std::string_view bytes) { return escaped(bytes, Mode::text); }

std::string printable_quoted(std::string_view bytes, char quote) {
  std::string out(1, quote);
  append_escaped(out, bytes, Mode::quoted, quote);
  out += quote;
  return out;
}

}  // namespace runner::golden
