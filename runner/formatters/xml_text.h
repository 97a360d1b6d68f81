#pragma once

#include <string>
#include <string_view>

namespace runner {

/// The bytes as text that XML 1.0 can carry: decoded as UTF-8 with each invalid sequence
/// replaced by U+FFFD, and every character XML 1.0 forbids (C0 controls other than tab, line
/// feed and carriage return; U+FFFE and U+FFFF) replaced by U+FFFD as well.
std::string xml_safe_text(std::string_view bytes);

/// An attribute value that keeps the document well-formed and on one line: the text made
/// XML-safe, then "&", "<", ">" and '"' as entity references and line feed and tab as
/// character references. Text holding none of these is returned as it stands.
std::string xml_attribute_value(std::string_view bytes);

/// Wraps text (already XML-safe) in CDATA sections, keeping it on one line and letting an XML
/// reader get back every character: "]]>" and "<?" are split across sections, each line feed
/// and carriage return becomes a character reference between sections, and the empty sections
/// that those references would leave between them are dropped. The text itself is never
/// dropped, a literal "<![CDATA[" included.
std::string cdata_wrap(std::string_view text);

}  // namespace runner
