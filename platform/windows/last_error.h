#pragma once

#include <windows.h>

#include "platform/system_error.h"

namespace platform::windows {

/// The calling thread's last error (GetLastError) as a SystemError.
inline SystemError last_error() { return SystemError{static_cast<int>(::GetLastError())}; }

}  // namespace platform::windows
