/*
 * Encodes code points as UTF-8, checks byte strings for validity and decodes them lossily. The
 * checker and the decoder both walk the input from the front, asking valid_sequence_length about
 * the remaining bytes and dropping what it measured. The checker stops at the first bad sequence,
 * while the decoder writes a replacement and carries on.
 */
#include "platform/utf8.h"

namespace platform {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the valid sequence at the front of `bytes`, or 0 with `consumed` set to the length
// of the maximal invalid subpart (at least 1) that a lossy decoder replaces with one U+FFFD.
std::size_t valid_sequence_length(std::string_view bytes, std::size_t& consumed) {
  // Needs at least one byte; both callers test for empty input first.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Narrowing this range shuts out overlong forms (after E0 and F0), surrogates (after ED) and
  // values above U+10FFFF (after F4).
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return 0;
    const unsigned char b = byte(i);
    const bool in_range = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!in_range) return 0;
    // Counts the bytes accepted so far, so a sequence cut short is skipped whole: E2 82 at the end
    // of input gives 2, but ED A0 gives 1 because A0 already fails.
    consumed = i + 1;
  }
  return length;
}

}  // namespace

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    // U+00E9, for example: 0xE9 >> 6 is 3, giving C3, and the low six bits, 0x29, give A9.
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t consumed = 0;
    const std::size_t length = valid_sequence_length(bytes, consumed);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    // Copy runs of ASCII in one go: captured output is mostly ASCII.
    std::size_t ascii = 0;
    while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
    out.append(bytes.substr(0, ascii));
    bytes.remove_prefix(ascii);
    if (bytes.empty()) break;
    std::size_t consumed = 0;
    const std::size_t length = valid_sequence_length(bytes, consumed);
    if (length == 0) {
      out.append(replacement_character);
      // At least 1, so the loop always advances.
      bytes.remove_prefix(consumed);
    } else {
      out.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace platform
