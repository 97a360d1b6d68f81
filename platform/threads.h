#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

/// The operating system's numeric identifier of the calling thread.
std::uint64_t current_os_thread_id();

/// Names the calling thread for debuggers and process listings (truncated where the
/// platform limits the length).
void set_os_thread_name(std::string_view name);

/// The number of processors available to this process, when the platform can tell.
std::optional<std::size_t> available_processors();

/// Runs around the start of every thread the process creates, by whatever means: std::thread,
/// std::async, threads that libraries start. All three functions are set.
struct ThreadStartHook {
  /// On the creating thread: what the new thread inherits, or null for nothing (the thread
  /// then starts untouched).
  void* (*inherit)();
  /// On the new thread, in place of its start routine: runs `routine(argument)` and returns its
  /// result. Owns `inherited` from here on.
  void* (*run)(void* inherited, void* (*routine)(void*), void* argument);
  /// Releases what `inherit` returned when the thread could not be created.
  void (*discard)(void* inherited);
};

/// Installs `hook` (null removes it); it must outlive every thread started while installed.
/// Returns false where the platform cannot see thread creation.
bool set_thread_start_hook(const ThreadStartHook* hook);

}  // namespace platform
