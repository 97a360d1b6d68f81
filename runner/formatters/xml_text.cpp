#include "runner/formatters/xml_text.h"

#include "platform/utf8.h"

namespace runner {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

bool is_forbidden_control(unsigned char byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

// U+FFFE and U+FFFF: EF BF BE and EF BF BF in UTF-8.
bool is_noncharacter_at(std::string_view text, std::size_t i) {
  return text.size() - i >= 3 && static_cast<unsigned char>(text[i]) == 0xEF &&
         static_cast<unsigned char>(text[i + 1]) == 0xBF &&
         (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE;
}

}  // namespace

std::string xml_safe_text(std::string_view bytes) {
  const std::string decoded = platform::decode_utf8_lossy(bytes);
  std::string out;
  out.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (is_forbidden_control(static_cast<unsigned char>(decoded[i]))) {
      out.append(replacement_character);
    } else if (is_noncharacter_at(decoded, i)) {
      out.append(replacement_character);
      i += 2;
    } else {
      out += decoded[i];
    }
  }
  return out;
}

std::string xml_attribute_value(std::string_view bytes) {
  const std::string text = xml_safe_text(bytes);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#xA;"; break;
      case '\t': out += "&#x9;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string cdata_wrap(std::string_view text) {
  constexpr std::string_view open = "<![CDATA[";
  constexpr std::string_view close = "]]>";
  std::string out;
  out.reserve(text.size() + 2 * (open.size() + close.size()));
  out.append(open);
  // A section that a line end's reference opens is written only once text goes into it, so one
  // still empty at the next line end never appears; the first section and the last always do.
  bool section_open = true;
  bool section_pending = false;
  const auto emit = [&](std::string_view bytes) {
    if (bytes.empty()) return;
    if (section_pending) out.append(open);
    section_pending = false;
    section_open = true;
    out.append(bytes);
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t special = text.find_first_of("\n\r]<", i);
    emit(text.substr(i, special - i));
    if (special == std::string_view::npos) break;
    const std::string_view rest = text.substr(special);
    if (rest[0] == '\n' || rest[0] == '\r') {
      // A reader turns a raw carriage return in a section into a line feed, so both line ends
      // leave the sections as character references; that also keeps the document on one line.
      if (section_open) out.append(close);
      out.append(rest[0] == '\n' ? "&#xA;" : "&#xD;");
      section_open = false;
      section_pending = true;
      i = special + 1;
    } else if (rest.starts_with("]]>")) {
      emit("]]]]><![CDATA[>");
      i = special + 3;
    } else if (rest.starts_with("<?")) {
      emit("<]]><![CDATA[?");
      i = special + 2;
    } else {
      emit(rest.substr(0, 1));
      i = special + 1;
    }
  }
  if (section_pending) out.append(open);
  out.append(close);
  return out;
}

}  // namespace runner
