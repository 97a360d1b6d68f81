// Feeds arbitrary bytes to the compiled description reader, and any description it accepts to a
// DatabaseTerminal, whose colour and reset sequences expand the file's own capability strings.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "runner/terminal/capability_names.h"
#include "runner/terminal/compiled_reader.h"
#include "runner/terminal/database_terminal.h"

namespace {

bool known_string_key(std::string_view key) {
  static const std::set<std::string_view> keys = [] {
    std::set<std::string_view> all;
    for (const auto& capability : runner::string_capabilities) all.insert(capability.key());
    return all;
  }();
  return keys.contains(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto result = runner::read_compiled_description(bytes);
  if (!result.ok()) {
    if (result.error().empty()) std::abort();  // every failure says what went wrong
    return 0;
  }
  const auto& description = result.value();
  if (description.names.empty() || description.booleans.size() > runner::boolean_capability_count ||
      description.numbers.size() > runner::number_capability_count ||
      description.strings.size() > runner::string_capability_count)
    std::abort();
  for (const auto& [key, value] : description.strings) {
    if (!known_string_key(key) || value.find('\0') != std::string::npos) std::abort();
  }

  runner::StringSink sink;
  runner::DatabaseTerminal terminal(description, sink);
  for (runner::Colour colour = 0; colour < 16; ++colour) {
    const auto applied = terminal.set_foreground(colour);
    if (!applied.ok() && applied.error().describe().empty()) std::abort();
  }
  (void)terminal.reset_attributes();
  return 0;
}
