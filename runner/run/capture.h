#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace runner {

/// What one case prints while its output is captured. Shared by the case's worker and every
/// thread the case starts; the lock keeps their writes in order. Once taken, it is closed:
/// what a thread still writes afterwards goes to the console instead of being lost.
class CaptureBuffer {
 public:
  /// Appends `bytes`; false, and nothing appended, once the buffer has been taken.
  bool append(std::string_view bytes);
  std::string contents() const;
  /// Everything appended so far; closes the buffer.
  std::string take();

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
  bool closed_ = false;
};

/// The calling thread's capture target, or null when its output goes to the console.
std::shared_ptr<CaptureBuffer> current_capture();
void set_current_capture(std::shared_ptr<CaptureBuffer> buffer);

/// Writes `bytes` where the calling thread's output goes: its capture target, else (also when
/// the target is closed) the descriptor `fd`. Returns false on a write error.
bool write_thread_output(int fd, std::string_view bytes);

/// Routes std::cout, std::cerr, std::clog and the C library's stdout and stderr through the
/// calling thread's capture target, so that cases running in parallel each capture their own
/// output, and makes threads started while a case runs inherit its target (see
/// install_thread_inheritance). Notes the state of the three C++ streams for
/// reset_standard_streams. Idempotent.
void install_stream_capture();
/// Restores the original stream buffers and C streams.
void remove_stream_capture();

/// Puts std::cout, std::cerr and std::clog back into the state they had when capture was
/// installed (format flags, fill, precision, width, locale, exception mask) with no error bits.
/// Writes only what differs: cases running in parallel share these objects.
void reset_standard_streams();

/// Starts a thread that inherits the calling thread's capture target and record of ended
/// threads, also where the platform cannot see thread creation.
std::thread spawn_thread(std::function<void()> body);

}  // namespace runner
