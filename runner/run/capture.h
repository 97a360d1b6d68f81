#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace runner {

/// What one case prints while its output is captured. Shared by the case's worker and every
/// thread the case starts through spawn_thread; the lock keeps their writes in order.
class CaptureBuffer {
 public:
  void append(std::string_view bytes);
  std::string contents() const;
  std::string take();

 private:
  mutable std::mutex mutex_;
  std::string bytes_;
};

/// The calling thread's capture target, or null when its output goes to the console.
std::shared_ptr<CaptureBuffer> current_capture();
void set_current_capture(std::shared_ptr<CaptureBuffer> buffer);

/// Routes std::cout, std::cerr and std::clog through the calling thread's capture target, so
/// that cases running in parallel each capture their own output. Idempotent.
void install_stream_capture();
/// Restores the original stream buffers.
void remove_stream_capture();

/// Starts a thread that inherits the calling thread's capture target.
std::thread spawn_thread(std::function<void()> body);

}  // namespace runner
