#include "runner/formatters/xml_text.h"

#include "runner/text/utf8.h"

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

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string xml_safe_text(std::string_view bytes) {
  const std::string decoded = decode_utf8_lossy(bytes);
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
  // Each step works on the result of the one before; the order matters (see the tests).
  std::string wrapped = replace_all(text, "]]>", "]]]]><![CDATA[>");
  wrapped = replace_all(wrapped, "<?", "<]]><![CDATA[?");
  wrapped = replace_all(wrapped, "\n", "]]>&#xA;<![CDATA[");
  wrapped = replace_all(wrapped, "<![CDATA[]]>", "");
  return "<![CDATA[" + wrapped + "]]>";
}

}  // namespace runner
