#pragma once

// Conventions that users set once in their shell for every program they run.

#include "platform/env.h"

namespace runner {

/// Any non-empty value asks programs not to colour unless told to on their command line.
inline constexpr const char* no_colour_variable = "NO_COLOR";
/// The terminal type that understands no escape sequences.
inline constexpr const char* dumb_terminal = "dumb";

/// Whether NO_COLOR (its value as read) turns automatic colour off.
bool no_colour_requested(const platform::EnvValue& no_color);

/// Whether a terminal description may drive colour, by TERM as read: not for a dumb terminal.
bool descriptions_wanted(const platform::EnvValue& term);

}  // namespace runner
