// Not yet on Windows: the C runtime's FILE has no cookie streams to hand writes to a callback
// (that would take a pipe per stream and a thread to read it back, which loses the writing
// thread). C stdio output (printf, puts) therefore goes straight to the descriptor, outside the
// case's capture; the runner's own C++ streams are still captured.

#include "platform/c_stdio.h"

namespace platform {

bool route_c_stdio(CStdioWriter) { return false; }

void restore_c_stdio() {}

// Nothing is routed, so there is no routed stream's lock to hold.
CStdioLock::CStdioLock(int) : stream_(nullptr) {}

CStdioLock::~CStdioLock() = default;

}  // namespace platform
