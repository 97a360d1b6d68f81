/*
 * Turns colour and reset requests into escape sequences by looking up a capability in the terminal
 * description, expanding it and writing the result to the sink. The constructor settles the usable
 * colour count once, and set_foreground relies on it: a count of 0 makes it refuse every colour.
 * Expansion finishes before anything is written, so a failed one leaves the output untouched.
 */
#include "runner/terminal/database_terminal.h"

#include <array>

#include "runner/terminal/capability_expansion.h"
#include "runner/terminal/description_search.h"

namespace runner {
namespace {

// Every expansion starts from fresh variables: nothing carries over between two sequences.
IoResult<std::string> expand(const std::string& capability, std::span<const std::int32_t> parameters) {
  CapabilityVariables variables;
  auto expanded = expand_capability(capability, parameters, variables);
  if (!expanded) return IoError::invalid_data(expanded.error());
  return std::move(expanded).value();
}

}  // namespace

DatabaseTerminal::DatabaseTerminal(TerminalDescription description, ByteSink& out)
    : description_(std::move(description)), out_(out) {
  const auto colors = description_.numbers.find("colors");
  if (colors != description_.numbers.end() && description_.strings.contains("setaf") &&
      description_.strings.contains("setab"))
    colour_count_ = colors->second;
}

IoResult<bool> DatabaseTerminal::set_foreground(Colour colour) {
  // With 8 colours, 10 becomes 2. With 4 colours, 14 becomes 6, which the next check still
  // refuses, so the order of the two matters.
  if (colour >= colour_count_ && colour >= 8 && colour <= 15) colour -= 8;
  const auto setaf = description_.strings.find("setaf");
  if (colour >= colour_count_ || setaf == description_.strings.end()) return false;
  // colour < colour_count_, itself a 32-bit count, but the parameter is signed: a description
  // claiming more than 2^31 colours still gets the bit pattern it would in C.
  const std::array<std::int32_t, 1> parameters{static_cast<std::int32_t>(colour)};
  auto sequence = expand(setaf->second, parameters);
  if (!sequence.ok()) return sequence.error();
  RUNNER_TRY(out_.write(sequence.value()));
  return true;
}

IoResult<bool> DatabaseTerminal::reset_attributes() {
  // The first capability present decides the outcome: an empty one still returns true, and one
  // that fails to expand returns its error without trying the next.
  for (const char* name : {"sgr0", "sgr", "op"}) {
    const auto capability = description_.strings.find(name);
    if (capability == description_.strings.end()) continue;
    auto sequence = expand(capability->second, {});
    if (!sequence.ok()) return sequence.error();
    RUNNER_TRY(out_.write(sequence.value()));
    return true;
  }
  return false;
}

std::unique_ptr<Terminal> open_database_terminal(ByteSink& out) {
  auto description = load_description_from_environment();
  if (!description) return nullptr;
  return std::make_unique<DatabaseTerminal>(std::move(description).value(), out);
}

}  // namespace runner
