#pragma once

// Redirects functions the executable imports from DLLs. A -static build links the C++
// runtime, winpthreads and the MinGW helpers into the executable, so their calls into the C
// runtime and kernel32 all pass through its one import table.

#include <cstddef>
#include <span>

namespace platform::windows {

/// One imported function to redirect.
struct ImportPatch {
  const char* name;   ///< the imported name, from whichever DLL provides it
  void* replacement;  ///< what the executable's calls reach from now on
  void** original;    ///< receives the function the entry held; untouched when nothing imports `name`
};

/// Points every import-table entry of the executable that names one of `patches` at its
/// replacement, after storing the function it held. Returns the number of entries changed.
/// Calls made by other modules (DLLs) are not seen.
std::size_t patch_executable_imports(std::span<const ImportPatch> patches);

}  // namespace platform::windows
