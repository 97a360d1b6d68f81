/*
 * Escapes text for a JSON string by copying stretches of ordinary bytes whole and replacing the
 * single bytes between them.
 */
#include "runner/formatters/json_escape.h"

namespace runner {
namespace {

bool needs_escape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\' || byte == 0x7F; }

void append_escape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  constexpr char hex[] = "0123456789abcdef";
  out += "\\u00";
  out += hex[byte >> 4];
  out += hex[byte & 0x0F];
}

}  // namespace

void append_json_escaped(std::string& out, std::string_view text) {
  // Start of the bytes not yet copied. For `a"b` the loop appends `a` and the escape, then sets
  // this to 2, leaving `b` for the final append.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!needs_escape(byte)) continue;
    out.append(text.substr(run_start, i - run_start));
    append_escape(out, byte);
    run_start = i + 1;
  }
  out.append(text.substr(run_start));
}

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_json_escaped(out, text);
  return out;
}

}  // namespace runner
