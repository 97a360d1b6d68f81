/*
 * Runs a callback when SIGINT, SIGTERM or SIGHUP arrives, then ends the process by that same
 * signal. The signals are blocked in the calling thread and in threads it creates later, so a
 * detached watcher can take them with sigwait and run the callback as ordinary code, outside a
 * signal handler. Threads that already exist keep their own masks, so the watch has to be set up
 * before others start.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/termination.h"

namespace platform {
namespace {

constexpr int requests[] = {SIGINT, SIGTERM, SIGHUP};

void (*request_handler)() = nullptr;
sigset_t watched;

// Dying by the signal shows the parent the real cause; the exit code, 143 for SIGTERM (128 + 15),
// is only a fallback.
[[noreturn]] void end_by(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  // Delivered to this thread as soon as it is unblocked, and its default action ends the process.
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

void* watch(void*) {
  for (;;) {
    int signal_number = 0;
    if (::sigwait(&watched, &signal_number) != 0) continue;
    request_handler();
    end_by(signal_number);
  }
}

}  // namespace

void ignore_broken_pipe() noexcept {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

bool watch_termination_requests(void (*on_request)()) noexcept {
  request_handler = on_request;
  sigemptyset(&watched);
  for (int signal_number : requests) {
    struct sigaction current {};
    // A signal ignored at this point, such as SIGHUP under nohup, stays ignored.
    if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&watched, signal_number);
  }
  // Kept so that a failure to start the watcher can undo the blocking.
  sigset_t previous;
  if (::pthread_sigmask(SIG_BLOCK, &watched, &previous) != 0) return false;
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) == 0) {
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int created = ::pthread_create(&thread, &attributes, watch, nullptr);
    ::pthread_attr_destroy(&attributes);
    if (created == 0) {
      (void)::pthread_setname_np(thread, "signals");
      return true;
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return false;
}

}  // namespace platform
