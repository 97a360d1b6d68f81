// Not yet on Windows: threads start through CreateThread inside the C and C++ runtimes, which
// an executable cannot interpose without patching import tables. Threads started with the
// runner's own spawn_thread still inherit the case's capture; other threads a case starts
// write outside it.

#include "platform/threads.h"

namespace platform {

bool set_thread_start_hook(const ThreadStartHook*) { return false; }

}  // namespace platform
