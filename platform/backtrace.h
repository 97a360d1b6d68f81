#pragma once

#include <string>

namespace platform {

/// A stack trace of the calling thread, one frame per line; `full` keeps the runner's own frames.
std::string capture_backtrace(bool full);

}  // namespace platform
