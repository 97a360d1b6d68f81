#pragma once

#include <memory>

#include "runner/console/byte_sink.h"
#include "runner/console/terminal.h"

namespace runner {

/// A terminal driven by the compiled terminal description that the environment names (TERM),
/// or null when none can be loaded; every load failure is silent.
std::unique_ptr<Terminal> open_database_terminal(ByteSink& out);

}  // namespace runner
