#pragma once

// Independent readers for the machine-readable reports: python3's json module and libxml2's
// xmllint, run as real processes on the bytes a formatter produced.

#include <string>

#include "tests/e2e/optional_programs.h"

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

}  // namespace runner::testing
