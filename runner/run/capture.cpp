#include "runner/run/capture.h"

#include <iostream>
#include <streambuf>
#include <utility>

#include "platform/fd_io.h"
#include "platform/thread_local_object.h"
#include "runner/run/failure.h"

namespace runner {
namespace {

std::shared_ptr<CaptureBuffer>& capture_target() {
  return platform::thread_local_object([] { return std::shared_ptr<CaptureBuffer>(); });
}

// An unbuffered stream buffer that sends every write to the writing thread's capture target, or,
// without one, straight to the file descriptor. Having no put area of its own, it never holds
// one thread's bytes where another thread could flush them, and console output keeps its order
// with the report, which is written to the descriptor directly.
class DispatchingStreambuf final : public std::streambuf {
 public:
  explicit DispatchingStreambuf(int fd) : fd_(fd) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    const std::string_view text(bytes, static_cast<std::size_t>(count));
    if (const auto& target = capture_target()) {
      target->append(text);
      return count;
    }
    return platform::write_all(fd_, text) == 0 ? count : 0;
  }

  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
  }

 private:
  int fd_;
};

struct InstalledCapture {
  DispatchingStreambuf out{platform::stdout_fd};
  DispatchingStreambuf err{platform::stderr_fd};
  std::streambuf* original_cout = nullptr;
  std::streambuf* original_cerr = nullptr;
  std::streambuf* original_clog = nullptr;
  bool installed = false;
};

InstalledCapture& installed_capture() {
  // Never destroyed: threads abandoned at exit may still write through it.
  static auto* state = new InstalledCapture;
  return *state;
}

std::mutex install_mutex;

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  bytes_.append(bytes);
}

std::string CaptureBuffer::contents() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::string CaptureBuffer::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(bytes_, {});
}

std::shared_ptr<CaptureBuffer> current_capture() { return capture_target(); }

void set_current_capture(std::shared_ptr<CaptureBuffer> buffer) { capture_target() = std::move(buffer); }

void install_stream_capture() {
  std::lock_guard lock(install_mutex);
  InstalledCapture& state = installed_capture();
  if (state.installed) return;
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  state.original_cout = std::cout.rdbuf(&state.out);
  state.original_cerr = std::cerr.rdbuf(&state.err);
  state.original_clog = std::clog.rdbuf(&state.err);
  state.installed = true;
}

void remove_stream_capture() {
  std::lock_guard lock(install_mutex);
  InstalledCapture& state = installed_capture();
  if (!state.installed) return;
  std::cout.rdbuf(state.original_cout);
  std::cerr.rdbuf(state.original_cerr);
  std::clog.rdbuf(state.original_clog);
  state.installed = false;
}

std::thread spawn_thread(std::function<void()> body) {
  return std::thread([inherited = current_capture(), body = std::move(body)] {
    set_current_capture(inherited);
    try {
      body();
    } catch (const Failure&) {
      // Reported when it was raised; like any failure off a case's own thread, it ends only
      // this thread.
    } catch (...) {
      report_failure(describe_exception(std::current_exception()), SourceLocation{"<unknown>", 0, 0});
    }
  });
}

}  // namespace runner
