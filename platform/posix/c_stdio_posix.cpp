#include <stdio.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/c_stdio.h"
#include "platform/fd_io.h"

namespace platform {
namespace {

std::atomic<CStdioWriter> routed_writer{nullptr};
std::atomic<FILE*> routed_out{nullptr};
std::atomic<FILE*> routed_err{nullptr};
std::mutex routing_mutex;
FILE* original_out = nullptr;
FILE* original_err = nullptr;
bool routed = false;

#ifdef __GLIBC__

ssize_t write_routed(void* cookie, const char* bytes, size_t size) {
  const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
  const std::string_view text(bytes, size);
  const CStdioWriter writer = routed_writer.load();
  const bool written = writer != nullptr ? writer(fd, text) : write_all(fd, text) == 0;
  return written ? static_cast<ssize_t>(size) : -1;
}

// Unbuffered, so every write reaches the callback on the thread that made it: a buffer shared
// by all threads would hand one thread's bytes to whichever thread flushed them. A cookie stream
// cannot take wide orientation, so wide output (wprintf) to the routed streams fails.
FILE* open_routed(int fd) {
  cookie_io_functions_t functions{};
  functions.write = write_routed;
  FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), "w", functions);
  if (stream != nullptr) setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

#endif

}  // namespace

bool route_c_stdio(CStdioWriter writer) {
#ifdef __GLIBC__
  std::lock_guard lock(routing_mutex);
  routed_writer.store(writer);
  if (routed) return true;
  // Made once and never closed: a thread abandoned by the run may still write through them.
  if (routed_out.load() == nullptr) routed_out.store(open_routed(stdout_fd));
  if (routed_err.load() == nullptr) routed_err.store(open_routed(stderr_fd));
  if (routed_out.load() == nullptr || routed_err.load() == nullptr) return false;
  fflush(stdout);
  fflush(stderr);
  original_out = stdout;
  original_err = stderr;
  stdout = routed_out.load();
  stderr = routed_err.load();
  routed = true;
  return true;
#else
  (void)writer;
  return false;
#endif
}

void restore_c_stdio() {
  std::lock_guard lock(routing_mutex);
  if (!routed) return;
  stdout = original_out;
  stderr = original_err;
  routed_writer.store(nullptr);
  routed = false;
}

CStdioLock::CStdioLock(int fd) : stream_(nullptr) {
  FILE* stream = fd == stdout_fd ? routed_out.load() : fd == stderr_fd ? routed_err.load() : nullptr;
  if (stream != nullptr) {
    flockfile(stream);
    stream_ = stream;
  }
}

CStdioLock::~CStdioLock() {
  if (stream_ != nullptr) funlockfile(static_cast<FILE*>(stream_));
}

}  // namespace platform
