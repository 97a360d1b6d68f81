/*
 * Draws six-character suffixes from a generator kept per thread, so concurrent calls share no
 * state.
 */
#include "platform/windows/random_name.h"

#include <windows.h>

#include <random>

namespace platform::windows {

std::string random_suffix() {
  static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}() ^ ::GetCurrentThreadId() ^ ::GetTickCount64()};
  // Both bounds are inclusive: sizeof is 63 with the terminating NUL, so the last index is 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += alphabet[pick(generator)];
  return suffix;
}

}  // namespace platform::windows
