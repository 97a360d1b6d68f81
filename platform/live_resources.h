#pragma once

// What a run has started outside its own memory: temporary directories (a case's sandbox home),
// tool processes with everything they started in turn, and the temporary files of whole-file
// replacements in progress. `TempDir` and `run_process` enter
// and leave this registry themselves, so the code that ends the process early can remove and
// end whatever is still live, whichever thread owns it and whatever that thread is doing.
//
// Every function here is thread-safe. A platform implements it with what ends a whole process
// tree there: a process group on POSIX, a job object on Windows.

#include <string>
#include <vector>

#include "platform/system_error.h"

namespace platform {

/// A live temporary directory (or temporary file) that could not be removed, and why.
struct UnremovedDirectory {
  std::string path;
  SystemError error;
};

/// Ends every live tool process together with its descendants (killed at once, no grace
/// period) and then removes every live temporary directory with its contents and every live
/// temporary file. From the first
/// call on the registry is closed for good: `TempDir::create` and `run_process` refuse with
/// ECANCELED (ERROR_CANCELLED on Windows), so a thread that keeps running after the process has
/// decided to end cannot start anything new behind the clean-up's back.
///
/// Meant for the last moments of the process: an I/O error on the report, fail-fast leaving
/// cases behind, a termination request, an uncatchable failure. A concurrent second call
/// waits for the first one to finish. Best effort: when a start is stuck in progress for longer
/// than about a second (the caller may itself be that start, failing), it goes ahead without
/// waiting for it. Returns the directories it could not remove.
std::vector<UnremovedDirectory> cleanup_live_resources() noexcept;

/// Whether `cleanup_live_resources` has closed the registry.
bool live_resources_closed() noexcept;

}  // namespace platform
