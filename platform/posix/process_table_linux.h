#pragma once

// The system's processes as /proc shows them (Linux), for finding what a tool left behind.

#include <sys/types.h>

#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/system_error.h"

namespace platform::posix {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
  char state = '?';  ///< 'Z' for a zombie
  uid_t owner = 0;   ///< the owner of its /proc entry: its effective user while it is dumpable
};

/// One process, when it can be read (it has not ended).
std::optional<ProcessEntry> read_process(pid_t pid);

/// Every process that could be read; processes that end while being read are left out.
std::variant<std::vector<ProcessEntry>, SystemError> read_process_table();

/// The processes below `ancestor` (children, their children, ...), not itself, read from the
/// children lists of /proc where the system keeps them, else from the whole table.
std::variant<std::vector<ProcessEntry>, SystemError> read_descendants(pid_t ancestor);

/// Whether a variable of the process's environment (as it was started) is `directory` or a path
/// below it. False when the environment cannot be read: the process ended, or it is not ours.
bool environment_names(pid_t pid, std::string_view directory);

/// The processes below `ancestor` in the table (children, their children, ...), not itself.
std::vector<ProcessEntry> descendants_of(const std::vector<ProcessEntry>& table, pid_t ancestor);

/// `chosen` and every process below one of them in the table, each once.
std::vector<ProcessEntry> with_descendants(const std::vector<ProcessEntry>& table,
                                           const std::vector<ProcessEntry>& chosen);

}  // namespace platform::posix
