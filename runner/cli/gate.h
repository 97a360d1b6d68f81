#pragma once

#include <string>
#include <string_view>

namespace runner {

/// Where the experimental options are accepted; ends every gate message.
inline constexpr std::string_view gate_phrase = "experimental builds of the runner";

/// The message for an experimental flag, option or format value used while the gate is closed.
/// `what` is "flag", "option" or "format".
std::string gate_message(std::string_view name, std::string_view what);

}  // namespace runner
