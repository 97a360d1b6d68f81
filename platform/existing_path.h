#pragma once

// For the platform implementations only: the step of resolved_path (files.h) that each system
// takes its own way. The walk up to the deepest part that exists (resolved_path.cpp) is common.

#include <string>
#include <variant>

#include "platform/system_error.h"

namespace platform::detail {

/// Where the existing absolute `path` leads, every link followed, as the system names it; the
/// error of a part that is not there is NotFound or NotADirectory.
std::variant<std::string, SystemError> resolve_existing_path(const std::string& path);

}  // namespace platform::detail
