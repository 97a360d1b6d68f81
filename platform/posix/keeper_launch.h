#pragma once

// How a tool's launch (tool_keeper.h) travels from the runner to its keeper: in a memory file the
// runner writes and the keeper maps. Every text goes with its length, so that no value, whatever
// bytes it holds, can shift the texts after it: a keeper never takes one value for another (an
// argument for HOME). A text holding NUL, which no program can receive, is refused on both sides.

#include <signal.h>

#include <cstdint>
#include <variant>

#include "platform/posix/fd.h"
#include "platform/posix/tool_keeper.h"
#include "platform/system_error.h"

namespace platform::posix {

/// Writes the launch into a new memory file; EINVAL when a text holds NUL.
std::variant<Fd, SystemError> write_launch(const ToolLaunch& launch);

/// A launch as a keeper maps it: C strings pointing into the mapping. The keeper is a fork of a
/// single-threaded server, so this allocates nothing but mappings.
struct MappedLaunch {
  char* program = nullptr;
  const char* working_directory = nullptr;
  bool search_path = false;
  char** argv = nullptr;  ///< argv[0] is the program; ends with a null pointer
  char** envp = nullptr;  ///< ends with a null pointer
  sigset_t default_signals{};
  void* texts = nullptr;
  std::size_t texts_size = 0;
  void* pointers = nullptr;
  std::size_t pointers_size = 0;
};

/// Maps the launch in `file`; false when it is not whole, or a length or count does not fit the
/// file, or a text holds NUL. What was mapped stays for unmap_launch either way.
bool read_launch(int file, MappedLaunch& launch) noexcept;

/// Unmaps what read_launch mapped and empties `launch`.
void unmap_launch(MappedLaunch& launch) noexcept;

}  // namespace platform::posix
