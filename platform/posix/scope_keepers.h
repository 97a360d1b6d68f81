#pragma once

// A scope on Linux holds the keepers (tool_keeper.h) of its runs that left processes running.

#include <sys/types.h>

#include "platform/posix/tool_keeper.h"
#include "platform/process_scope.h"

namespace platform::posix {

/// Gives the keeper of a finished run to the scope, which ends it with the scope; `kept` is
/// left empty then. False when the scope has been closed or memory runs out: the caller ends
/// the keeper itself.
[[nodiscard]] bool hand_over_to_scope(const ProcessScope& scope, KeptTool& kept) noexcept;

}  // namespace platform::posix
