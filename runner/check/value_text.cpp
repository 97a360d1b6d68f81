/*
 * Builds the parts of a failure's value text that need no template; append_value in the header
 * picks among them by type. The append functions add to the end of out and leave what is there
 * alone, so nested values are written into one string. Text passes through the golden helpers to
 * be escaped, while floating-point numbers and addresses are written with to_chars.
 */
#include "runner/check/value_text.h"

#include "platform/utf8.h"

#include "runner/golden/printable.h"
#include "runner/golden/shown_text.h"

namespace runner::detail {
namespace {

void append_hex(std::string& out, std::uintmax_t value) {
  // to_chars writes no terminating NUL, so the end comes from written.ptr; a 64-bit value needs at
  // most 16 of the 32 places.
  char digits[32];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value, 16);
  out.append(digits, written.ptr);
}


template <class Floating>
void append_shortest(std::string& out, Floating value) {
  // Shortest text that reads back to the same value: 0.1 + 0.2 is not shown as 0.3.
  char digits[64];
  const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, written.ptr);
}

// Surrogates, 0xD800 to 0xDFFF, and numbers above 0x10FFFF have no valid UTF-8 form, so they are
// kept from append_utf8.
bool is_scalar_value(char32_t code_point) {
  return code_point < 0xD800 || (code_point > 0xDFFF && code_point <= 0x10FFFF);
}

}  // namespace

void append_quoted_text(std::string& out, std::string_view text) {
  const golden::ShortenedText cut = golden::shorten(text, golden::shown_text_limit);
  // Start and end are quoted apart, so the marker between them cannot be taken for part of the
  // text.
  out += golden::printable_quoted(cut.start, '"');
  if (cut.left_out == 0) return;
  out += ' ';
  out += golden::left_out_marker(cut.left_out);
  out += ' ';
  out += golden::printable_quoted(cut.end, '"');
}

void append_quoted_character(std::string& out, char32_t code_point) {
  if (is_scalar_value(code_point)) {
    std::string character;
    platform::append_utf8(character, code_point);
    out += golden::printable_quoted(character, '\'');
    return;
  }
  // A surrogate or a number past Unicode is no character; its number is what can be shown.
  out += std::to_string(static_cast<std::uint32_t>(code_point));
}

// A lone char is one byte, not a code point: 0xE9 is shown as an escaped byte, not as an accented
// letter.
void append_quoted_byte_character(std::string& out, char byte) {
  out += golden::printable_quoted(std::string_view(&byte, 1), '\'');
}

void append_floating(std::string& out, double value) { append_shortest(out, value); }
void append_floating(std::string& out, float value) { append_shortest(out, value); }
void append_floating(std::string& out, long double value) { append_shortest(out, value); }

void append_address(std::string& out, const volatile void* address) {
  if (address == nullptr) {
    out += "nullptr";
    return;
  }
  out += "0x";
  append_hex(out, reinterpret_cast<std::uintptr_t>(address));
}

void append_streamed(std::string& out, std::string_view streamed) { out += golden::printable(streamed); }

void append_byte_list(std::string& out, std::string_view bytes) { out += golden::shown_byte_list(bytes); }

void append_object_size(std::string& out, std::size_t size) {
  out += '<';
  out += std::to_string(size);
  out += "-byte object>";
}

void append_more_elements(std::string& out, std::size_t count) {
  out += ", ... ";
  out += std::to_string(count);
  out += " more";
}

std::string path_text(const std::filesystem::path& path) {
  // u8string gives UTF-8 whatever the platform's narrow encoding, but as char8_t, so its units are
  // copied into a plain string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace runner::detail
