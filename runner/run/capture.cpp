#include "runner/run/capture.h"

#include <iostream>
#include <locale>
#include <streambuf>
#include <utility>

#include "platform/c_stdio.h"
#include "platform/fd_io.h"
#include "platform/thread_local_object.h"
#include "runner/run/case_threads.h"
#include "runner/run/failure.h"

namespace runner {
namespace {

std::shared_ptr<CaptureBuffer>& capture_target() {
  return platform::thread_local_object([] { return std::shared_ptr<CaptureBuffer>(); });
}

// An unbuffered stream buffer that sends every write to the writing thread's capture target, or,
// without one, straight to the file descriptor. Having no put area of its own, it never holds
// one thread's bytes where another thread could flush them, and console output keeps its order
// with the report, which is written to the descriptor directly. It takes the lock of the C
// stream for the same descriptor, so its writes fall between C stdio calls, never inside one.
class DispatchingStreambuf final : public std::streambuf {
 public:
  explicit DispatchingStreambuf(int fd) : fd_(fd) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    const platform::CStdioLock lock(fd_);
    return write_thread_output(fd_, std::string_view(bytes, static_cast<std::size_t>(count))) ? count : 0;
  }

  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
  }

 private:
  int fd_;
};

// The state of a standard stream that a case may change and the next case must not inherit.
struct StreamState {
  std::ios_base::fmtflags flags{};
  char fill = ' ';
  std::streamsize precision = 0;
  std::streamsize width = 0;
  std::ios_base::iostate exceptions{};
  std::locale locale;
};

StreamState state_of(const std::ostream& stream) {
  // fill() initialises the fill character on its first call; calling it here, before any case
  // runs, keeps later calls from parallel cases to reads.
  return StreamState{stream.flags(), stream.fill(), stream.precision(), stream.width(), stream.exceptions(),
                     stream.getloc()};
}

void restore_state(std::ostream& stream, const StreamState& state) {
  if (stream.rdstate() != std::ios_base::goodbit) stream.clear();
  if (stream.exceptions() != state.exceptions) stream.exceptions(state.exceptions);
  if (stream.flags() != state.flags) stream.flags(state.flags);
  if (stream.fill() != state.fill) stream.fill(state.fill);
  if (stream.precision() != state.precision) stream.precision(state.precision);
  if (stream.width() != state.width) stream.width(state.width);
  if (stream.getloc() != state.locale) stream.imbue(state.locale);
}

struct InstalledCapture {
  DispatchingStreambuf out{platform::stdout_fd};
  DispatchingStreambuf err{platform::stderr_fd};
  std::streambuf* original_cout = nullptr;
  std::streambuf* original_cerr = nullptr;
  std::streambuf* original_clog = nullptr;
  StreamState cout_state;
  StreamState cerr_state;
  StreamState clog_state;
  bool installed = false;
};

InstalledCapture& installed_capture() {
  // Never destroyed: threads abandoned at exit may still write through it.
  static auto* state = new InstalledCapture;
  return *state;
}

std::mutex install_mutex;

}  // namespace

bool CaptureBuffer::append(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  bytes_.append(bytes);
  return true;
}

std::string CaptureBuffer::contents() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::string CaptureBuffer::take() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  return std::exchange(bytes_, {});
}

std::shared_ptr<CaptureBuffer> current_capture() { return capture_target(); }

void set_current_capture(std::shared_ptr<CaptureBuffer> buffer) { capture_target() = std::move(buffer); }

bool write_thread_output(int fd, std::string_view bytes) {
  if (const auto& target = capture_target(); target && target->append(bytes)) return true;
  return platform::write_all(fd, bytes) == 0;
}

void install_stream_capture() {
  std::lock_guard lock(install_mutex);
  InstalledCapture& state = installed_capture();
  if (state.installed) return;
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  state.cout_state = state_of(std::cout);
  state.cerr_state = state_of(std::cerr);
  state.clog_state = state_of(std::clog);
  state.original_cout = std::cout.rdbuf(&state.out);
  state.original_cerr = std::cerr.rdbuf(&state.err);
  state.original_clog = std::clog.rdbuf(&state.err);
  // Where the platform cannot do these, C stdio output and threads not started through
  // spawn_thread are simply not captured. Calling them from here, which runner_main always
  // reaches, also keeps the thread-start interposer in every suite linked with the static runner.
  (void)platform::route_c_stdio(&write_thread_output);
  (void)install_thread_inheritance();
  state.installed = true;
}

void remove_stream_capture() {
  std::lock_guard lock(install_mutex);
  InstalledCapture& state = installed_capture();
  if (!state.installed) return;
  std::cout.rdbuf(state.original_cout);
  std::cerr.rdbuf(state.original_cerr);
  std::clog.rdbuf(state.original_clog);
  platform::restore_c_stdio();
  remove_thread_inheritance();
  state.installed = false;
}

void reset_standard_streams() {
  std::lock_guard lock(install_mutex);
  InstalledCapture& state = installed_capture();
  if (!state.installed) return;
  restore_state(std::cout, state.cout_state);
  restore_state(std::cerr, state.cerr_state);
  restore_state(std::clog, state.clog_state);
}

std::thread spawn_thread(std::function<void()> body) {
  return std::thread([inherited = inherited_state(), body = std::move(body)]() mutable {
    run_inheriting(std::move(inherited), body);
  });
}

}  // namespace runner
