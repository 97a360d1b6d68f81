#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/live_registry.h"
#include "platform/posix/own_children.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

/// An owned file descriptor; -1 when empty. Closing is never retried: on Linux the
/// descriptor is gone even when close reports EINTR.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  void reset() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

// Keeps a close-on-exec descriptor off 0, 1 and 2: when the suite runs with a standard stream
// closed, a pipe end could land there, and the child's dup2 onto that same number would then
// keep the close-on-exec flag and close it at exec.
std::optional<SystemError> move_above_standard_streams(Fd& fd) {
  if (fd.get() > 2) return std::nullopt;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return SystemError{errno};
  fd = Fd(moved);
  return std::nullopt;
}

std::variant<Pipe, SystemError> make_pipe() {
  int fds[2];
  // Close-on-exec from the start, so a child started concurrently by another case never holds
  // this pipe open (which would keep our reader from seeing end-of-file).
  if (::pipe2(fds, O_CLOEXEC) != 0) return SystemError{errno};
  Pipe pipe{Fd(fds[0]), Fd(fds[1])};
  if (auto error = move_above_standard_streams(pipe.read_end)) return *error;
  if (auto error = move_above_standard_streams(pipe.write_end)) return *error;
  return pipe;
}

std::vector<std::string> child_environment(const ProcessRequest& request) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool overridden = false;
    for (const auto& [override_name, value] : request.env)
      if (override_name == name) overridden = true;
    if (!overridden) entries.emplace_back(text);
  }
  for (std::size_t i = 0; i < request.env.size(); ++i) {
    bool replaced_later = false;
    for (std::size_t j = i + 1; j < request.env.size(); ++j)
      if (request.env[j].first == request.env[i].first) replaced_later = true;
    if (!replaced_later) entries.push_back(request.env[i].first + "=" + request.env[i].second);
  }
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

class SpawnFileActions {
 public:
  SpawnFileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (ok_) ::posix_spawnattr_destroy(&attributes_);
  }
  bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

// posix_spawn* functions return their error instead of setting errno.
std::optional<SystemError> spawn_failed(int result) {
  if (result == 0) return std::nullopt;
  return SystemError{result};
}

std::variant<pid_t, SystemError> spawn(const ProcessRequest& request, const Pipe& in, const Pipe& out,
                                       const Pipe& err) {
  SpawnFileActions actions;
  if (!actions.ok()) return SystemError{ENOMEM};
  // dup2 clears close-on-exec on the new descriptor only; the pipe ends themselves close at
  // exec.
  if (auto e = spawn_failed(::posix_spawn_file_actions_adddup2(actions.get(), in.read_end.get(), 0)))
    return *e;
  if (auto e = spawn_failed(::posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), 1)))
    return *e;
  if (auto e = spawn_failed(::posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), 2)))
    return *e;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // The runner's own descriptors are close-on-exec; this also keeps back whatever the runner
  // inherited from its parent without that flag.
  if (auto e = spawn_failed(::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3))) return *e;
#endif

  // The runner's threads block the termination signals and it ignores SIGPIPE; the tool
  // starts with the defaults, as a shell would start it. Its own process group lets the
  // runner end it with everything it started.
  SpawnAttributes attributes;
  if (!attributes.ok()) return SystemError{ENOMEM};
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  if (auto e = spawn_failed(::posix_spawnattr_setsigmask(attributes.get(), &no_signals))) return *e;
  if (auto e = spawn_failed(::posix_spawnattr_setsigdefault(attributes.get(), &default_signals))) return *e;
  if (auto e = spawn_failed(::posix_spawnattr_setpgroup(attributes.get(), 0))) return *e;
  if (auto e = spawn_failed(::posix_spawnattr_setflags(
          attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP)))
    return *e;

  std::vector<std::string> argv_texts;
  argv_texts.reserve(request.args.size() + 1);
  argv_texts.push_back(request.program);
  argv_texts.insert(argv_texts.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv = pointers_to(argv_texts);
  std::vector<std::string> env_texts = child_environment(request);
  std::vector<char*> envp = pointers_to(env_texts);

  // glibc reports a failed exec (missing program, no permission, bad format) as the return
  // value of posix_spawn, so a start failure never looks like a child that exited 127.
  // posix_spawnp searches the path for bare names only, as execvp does; an empty name is
  // ENOENT for both.
  pid_t pid = 0;
  const bool search = request.program.find('/') == std::string::npos;
  const int result = search ? ::posix_spawnp(&pid, request.program.c_str(), actions.get(), attributes.get(),
                                             argv.data(), envp.data())
                            : ::posix_spawn(&pid, request.program.c_str(), actions.get(), attributes.get(),
                                            argv.data(), envp.data());
  if (auto e = spawn_failed(result)) return *e;
  return pid;
}

using Clock = std::chrono::steady_clock;

void end_process_group(pid_t group) { live::end_process_tree(group); }

// Milliseconds for poll until the deadline, rounded up; -1 without one.
int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : left > 60000 ? 60000 : static_cast<int>(left);
}

// A descriptor that becomes readable when the child exits (pidfd, Linux 5.3); empty where the
// system has none, and the exit is then looked for every few milliseconds instead.
Fd exit_watch(pid_t pid) {
#ifdef SYS_pidfd_open
  Fd watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));  // close-on-exec by itself
  if (watch.get() >= 0 && !move_above_standard_streams(watch)) return watch;
#else
  (void)pid;
#endif
  return Fd();
}

// Whether the child has exited, without reaping it.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  info.si_pid = 0;
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
    if (errno != EINTR) return true;
  return info.si_pid != 0;
}

std::size_t pipe_capacity(const Fd& fd) {
#ifdef F_GETPIPE_SZ
  const int size = ::fcntl(fd.get(), F_GETPIPE_SZ);
  if (size > 0) return static_cast<std::size_t>(size);
#else
  (void)fd;
#endif
  return std::size_t{1} << 20;
}

// Reads both outputs, whichever has data first, so a child that fills one pipe while we wait on
// the other cannot stall; a stream that fails to read is dropped and counts as empty. A stream
// ends at end-of-file, or once the child has exited and output_grace_after_exit has passed,
// when nothing more is ready in it: a process the child left behind may hold it open for ever.
// Everything the child wrote was in the pipe when it exited; reading a pipe's capacity after
// the exit has surely taken it, so a leftover that keeps writing cannot hold the run either.
// When the deadline passes, the child's process group is ended and what is still in the pipes
// is read; returns whether that happened.
bool drain(Fd& out_fd, Fd& err_fd, ByteBuffer& out, ByteBuffer& err, pid_t pid,
           std::optional<Clock::time_point> deadline) {
  bool expired = false;
  constexpr std::size_t min_read = std::size_t{64} << 10;
  struct Stream {
    Fd* fd;
    ByteBuffer* bytes;
    std::size_t capacity;
    std::size_t size_at_exit = 0;
  } streams[2] = {{&out_fd, &out, pipe_capacity(out_fd)}, {&err_fd, &err, pipe_capacity(err_fd)}};
  const Fd watch = exit_watch(pid);
  std::optional<Clock::time_point> grace_end;  // set once the child has exited
  for (;;) {
    pollfd fds[3];
    Stream* owners[3];
    nfds_t count = 0;
    for (Stream& s : streams) {
      if (s.fd->get() < 0) continue;
      fds[count] = pollfd{s.fd->get(), POLLIN, 0};
      owners[count++] = &s;
    }
    if (count == 0) return expired;
    const bool watching = !grace_end && watch.get() >= 0;
    if (watching) fds[count] = pollfd{watch.get(), POLLIN, 0};
    const auto now = Clock::now();
    const bool past_grace = grace_end && now >= *grace_end;
    std::optional<Clock::time_point> wake = deadline;
    if (grace_end && (!wake || *grace_end < *wake)) wake = grace_end;
    int timeout = past_grace ? 0 : poll_timeout(wake);
    if (!grace_end && watch.get() < 0 && (timeout < 0 || timeout > 20)) timeout = 20;
    const int ready = ::poll(fds, count + (watching ? 1 : 0), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Without poll there is no safe way to read both; give up on the outputs, not the wait.
      for (Stream& s : streams) {
        s.fd->reset();
        s.bytes->clear();
      }
      return expired;
    }
    if (!grace_end && (watching ? fds[count].revents != 0 : has_exited(pid))) {
      grace_end = Clock::now() + output_grace_after_exit;
      for (Stream& s : streams) s.size_at_exit = s.bytes->size();
    }
    if (deadline && Clock::now() >= *deadline) {
      if (expired) {
        // Ended, yet something outside the group still holds a pipe open: keep what we have.
        for (Stream& s : streams) s.fd->reset();
        return expired;
      }
      end_process_group(pid);
      expired = true;
      // A moment for the ended group's pipe ends to close and the last bytes to be read.
      deadline = Clock::now() + std::chrono::milliseconds(500);
    }
    for (nfds_t i = 0; i < count; ++i) {
      Stream& s = *owners[i];
      if (fds[i].revents == 0) {
        if (past_grace) s.fd->reset();
        continue;
      }
      // Read straight into the capture: no intermediate copy of large outputs.
      const std::span<char> space = s.bytes->free_space(min_read);
      const ssize_t got = ::read(s.fd->get(), space.data(), space.size());
      if (got > 0) {
        s.bytes->commit(static_cast<std::size_t>(got));
        if (past_grace && s.bytes->size() - s.size_at_exit >= s.capacity) s.fd->reset();
      } else if (got == 0) {
        s.fd->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        s.fd->reset();
        s.bytes->clear();
      }
    }
  }
}

void enlarge_pipe(const Fd& fd) {
#ifdef F_SETPIPE_SZ
  // Fewer, larger reads for chatty children; the kernel caps the size and may refuse.
  ::fcntl(fd.get(), F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

}  // namespace

std::variant<ProcessExit, SystemError> run_process(const ProcessRequest& request) {
  auto in = make_pipe();
  if (auto* e = std::get_if<SystemError>(&in)) return *e;
  auto out = make_pipe();
  if (auto* e = std::get_if<SystemError>(&out)) return *e;
  auto err = make_pipe();
  if (auto* e = std::get_if<SystemError>(&err)) return *e;
  Pipe& in_pipe = std::get<Pipe>(in);
  Pipe& out_pipe = std::get<Pipe>(out);
  Pipe& err_pipe = std::get<Pipe>(err);
  enlarge_pipe(out_pipe.read_end);
  enlarge_pipe(err_pipe.read_end);

  pid_t pid = 0;
  {
    // Started and entered as one step, so that a clean-up either sees the child or has already
    // closed the registry to it.
    const live::StartGuard guard;
    if (!guard.allowed()) return SystemError{ECANCELED};
    // Known as this run's child before any reaper of orphans can see it.
    const posix::SpawnHold hold;
    auto spawned = spawn(request, in_pipe, out_pipe, err_pipe);
    if (auto* e = std::get_if<SystemError>(&spawned)) return *e;
    pid = std::get<pid_t>(spawned);
    if (!posix::add_own_child(pid) || !live::add_process_tree(pid)) {
      live::remove_process_tree(pid);
      end_process_group(pid);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      posix::remove_own_child(pid);
      return SystemError{ENOMEM};
    }
  }
  std::optional<Clock::time_point> deadline;
  if (request.time_limit) deadline = Clock::now() + *request.time_limit;

  // Our copies of the child's ends must go, or the outputs never reach end-of-file; closing the
  // write end of standard input gives the child end-of-input at once.
  in_pipe.read_end.reset();
  in_pipe.write_end.reset();
  out_pipe.write_end.reset();
  err_pipe.write_end.reset();

  ProcessExit exit;
  int status = 0;
  const auto wait_for_child = [&] {
    // The group id stays ours while the child is a zombie: leave the registry before reaping,
    // so a clean-up can never signal a recycled id.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    live::remove_process_tree(pid);
    bool reaped = true;
    while (::waitpid(pid, &status, 0) < 0) {
      // ECHILD: someone else reaped the child (SIGCHLD set to ignore); no status is known.
      if (errno != EINTR) {
        reaped = false;
        break;
      }
    }
    posix::remove_own_child(pid);
    return reaped;
  };
  // A child that closed its outputs may still run: hold it to the time limit too.
  const auto wait_until_deadline = [&] {
    while (Clock::now() < *deadline) {
      siginfo_t info{};
      info.si_pid = 0;
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (info.si_pid != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    end_process_group(pid);
    exit.timed_out = true;
  };
  try {
    exit.timed_out = drain(out_pipe.read_end, err_pipe.read_end, exit.out, exit.err, pid, deadline);
    if (deadline && !exit.timed_out) wait_until_deadline();
  } catch (...) {
    // Out of memory for the capture: end the child and what it started, and reap it rather
    // than leave a zombie behind.
    out_pipe.read_end.reset();
    err_pipe.read_end.reset();
    end_process_group(pid);
    wait_for_child();
    throw;
  }
  if (!wait_for_child()) return exit;
  if (WIFEXITED(status)) {
    exit.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit.signal = WTERMSIG(status);
  }
  return exit;
}

}  // namespace platform
