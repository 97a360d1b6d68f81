#pragma once

#include <string>
#include <string_view>

namespace runner {

/// Appends `text` as the inside of a JSON string: the double quote, the backslash, the control
/// bytes 0x00-0x1F and 0x7F are escaped; every other byte, including each byte of a multi-byte
/// UTF-8 sequence and "/", is copied as it stands.
void append_json_escaped(std::string& out, std::string_view text);

/// `text` escaped as above.
std::string json_escape(std::string_view text);

}  // namespace runner
