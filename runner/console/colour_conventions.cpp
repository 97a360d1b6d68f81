#include "runner/console/colour_conventions.h"

namespace runner {

// An empty NO_COLOR is how a shell "unsets" it for one command, so it counts as absent; any
// other value counts, valid text or not.
bool no_colour_requested(const platform::EnvValue& no_color) {
  return no_color.state != platform::EnvValue::State::absent && !no_color.value.empty();
}

bool descriptions_wanted(const platform::EnvValue& term) {
  return !(term.state == platform::EnvValue::State::present && term.value == dumb_terminal);
}

}  // namespace runner
