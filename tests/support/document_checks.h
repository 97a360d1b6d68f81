#pragma once

// Independent readers for the machine-readable reports: python3's json and xml modules and
// libxml2's xmllint, run as real processes on the bytes a formatter produced.

#include <string>
#include <vector>

#include "tests/support/optional_programs.h"

// At the start of a test that reads documents back through these readers.
#define SKIP_WITHOUT_JSON_READER() SKIP_WITHOUT_PROGRAM("python3", "python3")
#define SKIP_WITHOUT_XML_READER() SKIP_WITHOUT_PROGRAM("xmllint", "libxml2-utils")

namespace runner::testing {

/// Empty when every line of `text` is one JSON object (no duplicate members) ended by a line
/// feed; otherwise what the reader complained about.
std::string json_lines_problems(const std::string& text);

/// The string value of member `key` of the single JSON object `line`, as UTF-8 bytes, as a
/// JSON reader sees it.
std::string json_string_member(const std::string& line, const std::string& key);

/// Empty when `document` is well-formed XML; otherwise xmllint's complaint.
std::string xml_problems(const std::string& document);

/// The XPath string value of `expression` in `document`, as xmllint reads it.
std::string xml_xpath_string(const std::string& document, const std::string& expression);

/// The text of every element named `tag` in `document`, in document order, as UTF-8 bytes exactly
/// as python3's XML parser (xml.etree) reads them: CDATA and character references resolved and
/// line ends normalised as XML requires. A single "<python3 failed: ...>" when it cannot parse.
std::vector<std::string> xml_element_texts(const std::string& document, const std::string& tag);

}  // namespace runner::testing
