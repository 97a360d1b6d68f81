#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/live_resources_platform.h"
#include "platform/fd_io.h"
#include "platform/input_feeder.h"
#include "platform/posix/fd.h"
#include "platform/posix/io.h"
#include "platform/posix/pipe.h"
#include "platform/posix/scope_keepers.h"
#include "platform/posix/tool_keeper.h"
#include "platform/process.h"

extern char** environ;

namespace platform {
namespace {

using posix::Fd;

using posix::Pipe;
using posix::make_pipe;

std::vector<std::string> child_environment(const ProcessRequest& request) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool overridden = false;
    for (const auto& [override_name, value] : request.env)
      if (override_name == name) overridden = true;
    for (const std::string& removed : request.env_remove)
      if (removed == name) overridden = true;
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

// The signals the tool starts with at their defaults: all but those the runner inherited as
// ignored (a shell's nohup), as an exec from the runner would leave them; SIGPIPE always, which
// the runner ignores for itself.
sigset_t tool_default_signals() {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number = 1; signal_number < 32; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    struct sigaction current {};
    if (signal_number != SIGPIPE && ::sigaction(signal_number, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN)
      continue;
    sigaddset(&defaults, signal_number);
  }
  return defaults;
}

// Starts the tool below a keeper of its own (tool_keeper.h), with the standard streams from the
// pipes. The runner's threads block the termination signals and it ignores SIGPIPE; the tool
// starts with the defaults, as a shell would start it, and in a process group of its own, which
// lets a shell tool use job control as it would anywhere else. Every other descriptor is closed
// for it, also what the runner inherited without close-on-exec.
std::variant<posix::KeptTool, SystemError, posix::LostKeeper> spawn(const ProcessRequest& request, const Pipe& in, const Pipe& out,
                                                 const Pipe& err) {
  const std::vector<std::string> environment = child_environment(request);
  // glibc reports a failed exec (missing program, no permission, bad format) as the return
  // value of posix_spawn, so a start failure never looks like a child that exited 127.
  // posix_spawnp searches the path for bare names only, as execvp does; an empty name is
  // ENOENT for both.
  posix::ToolLaunch launch;
  launch.program = request.program;
  launch.search_path = request.program.find('/') == std::string::npos;
  launch.working_directory = request.working_directory;
  launch.args = request.args;
  launch.environment = environment;
  launch.default_signals = tool_default_signals();
  launch.tool_ends[0] = in.read_end.get();
  launch.tool_ends[1] = out.write_end.get();
  launch.tool_ends[2] = err.write_end.get();
  return posix::start_kept_tool(launch);
}

using Clock = std::chrono::steady_clock;

// How often a wait that hears nothing looks whether the keeper or its server was stopped.
constexpr int stopped_look = 250;

// Milliseconds for poll until the deadline, rounded up; -1 without one.
int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return left <= 0 ? 0 : left > 60000 ? 60000 : static_cast<int>(left);
}

// What reading a run's outputs found besides the bytes.
struct Drained {
  bool timed_out = false;
  std::optional<int> tool_status;  ///< the tool's wait status, once its keeper reported it
  bool keeper_gone = false;
  std::string lost;  ///< the keeper or its server, stopped or ended (posix::lost_keeper)
  bool ending = false;  ///< timed out or lost: the last moment for the outputs has begun
};

// How long the outputs of an ended or lost run are still read, for the last bytes in the pipes
// and the tree's pipe ends to close.
constexpr std::chrono::milliseconds last_moment{500};

// Reads both outputs, whichever has data first, so a child that fills one pipe while we wait on
// the other cannot stall; a stream that fails to read is dropped and counts as empty. The
// keeper's pipe says when the tool has ended. After that a stream is read on to its end while
// processes the tool started still hold it, for output_limit_after_exit at most and never past
// the deadline; a stream still open then is cut (exit.output_cut), keeping what was in it.
// Everything the tool itself wrote was in the pipe when it ended; once that is read after the
// limit, a leftover that keeps writing cannot hold the run.
// When the deadline passes while the tool runs, the keeper ends the tool with everything it
// started and what is still in the pipes is read.
Drained drain(Fd& out_fd, Fd& err_fd, ProcessExit& exit, posix::KeptTool& kept,
              std::optional<Clock::time_point> deadline) {
  Drained drained;
  constexpr std::size_t min_read = std::size_t{64} << 10;
  struct Stream {
    Fd* fd;
    ByteBuffer* bytes;
    std::size_t size_at_exit = 0;
  } streams[2] = {{&out_fd, &exit.out}, {&err_fd, &exit.err}};
  std::optional<Clock::time_point> late_end;  // set once the tool has ended
  const auto record_exit = [&] {
    late_end = Clock::now() + output_limit_after_exit;
    if (deadline && *deadline < *late_end) late_end = deadline;
    // Everything the tool wrote is in the pipe by now, read or not: only what comes after is late.
    for (Stream& s : streams) {
      int unread = 0;
      if (s.fd->get() < 0 || ::ioctl(s.fd->get(), FIONREAD, &unread) != 0) unread = 0;
      s.size_at_exit = s.bytes->size() + static_cast<std::size_t>(unread);
    }
  };
  for (;;) {
    pollfd fds[4];
    Stream* owners[2];
    nfds_t count = 0;
    for (Stream& s : streams) {
      if (s.fd->get() < 0) continue;
      fds[count] = pollfd{s.fd->get(), POLLIN, 0};
      owners[count++] = &s;
    }
    const bool streams_open = count > 0;
    if (!streams_open && drained.tool_status) break;
    const bool watching = !drained.tool_status && !drained.keeper_gone;
    if (watching) fds[count] = pollfd{kept.reports.get(), POLLIN, 0};
    if (!streams_open && !watching) break;
    // A server that ends is seen at once; a stopped keeper or server every stopped_look.
    const int server_end = drained.lost.empty() ? posix::server_end_watch(kept) : -1;
    const nfds_t server_slot = count + (watching ? 1 : 0);
    if (server_end >= 0) fds[server_slot] = pollfd{server_end, POLLIN, 0};
    const auto now = Clock::now();
    const bool past_late_end = late_end && now >= *late_end;
    int timeout = past_late_end ? 0 : poll_timeout(late_end ? late_end : deadline);
    const bool looking = watching && drained.lost.empty();
    if (looking && (timeout < 0 || timeout > stopped_look)) timeout = stopped_look;
    const int ready = ::poll(fds, server_slot + (server_end >= 0 ? 1 : 0), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Without poll there is no safe way to read both; give up on the outputs, not the wait.
      for (Stream& s : streams) {
        s.fd->reset();
        s.bytes->clear();
      }
      break;
    }
    if (watching && fds[count].revents != 0) {
      const posix::KeeperReport report = posix::read_keeper_report(kept.reports);
      drained.keeper_gone = report.keeper_gone;
      if (report.tool_status) {
        drained.tool_status = report.tool_status;
        record_exit();
      }
    }
    const bool server_ended = server_end >= 0 && fds[server_slot].revents != 0;
    const bool past_deadline = !late_end && deadline && Clock::now() >= *deadline;
    if (past_deadline && drained.ending) {
      // Ended, yet something still holds a pipe open: keep what we have.
      for (Stream& s : streams) s.fd->reset();
      break;
    }
    if (!drained.ending && (server_ended || past_deadline || (looking && ready == 0))) {
      // At the limit too: a keeper that was stopped is named, not taken for a slow tool.
      drained.lost = posix::lost_keeper(kept);
      if (drained.lost.empty() && past_deadline) {
        posix::end_kept(kept.keeper);
        drained.timed_out = true;
      }
      if (!drained.lost.empty() || drained.timed_out) {
        drained.ending = true;
        // A moment for the ended tree's pipe ends to close and the last bytes to be read.
        deadline = Clock::now() + last_moment;
      }
    }
    for (nfds_t i = 0; i < count; ++i) {
      Stream& s = *owners[i];
      if (fds[i].revents == 0) {
        if (past_late_end) {
          s.fd->reset();
          exit.output_cut = true;
        }
        continue;
      }
      // Read straight into the capture: no intermediate copy of large outputs.
      const std::span<char> space = s.bytes->free_space(min_read);
      const ssize_t got =
          posix::retry_on_eintr([&] { return ::read(s.fd->get(), space.data(), space.size()); });
      if (got > 0) {
        s.bytes->commit(static_cast<std::size_t>(got));
        if (past_late_end && s.bytes->size() >= s.size_at_exit) {
          s.fd->reset();
          exit.output_cut = true;
        }
      } else if (got == 0) {
        s.fd->reset();
      } else if (errno != EAGAIN) {
        s.fd->reset();
        s.bytes->clear();
      }
    }
  }
  if (late_end) {
    // A stream that failed to read was emptied.
    exit.late_out = exit.out.size() > streams[0].size_at_exit ? exit.out.size() - streams[0].size_at_exit : 0;
    exit.late_err = exit.err.size() > streams[1].size_at_exit ? exit.err.size() - streams[1].size_at_exit : 0;
  }
  return drained;
}

void enlarge_pipe(const Fd& fd) {
#ifdef F_SETPIPE_SZ
  // Fewer, larger reads for chatty children; the kernel caps the size and may refuse.
  ::fcntl(fd.get(), F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

// How long a keeper may take to end what is below it: SIGKILL takes effect at once, except for
// a process in an uninterruptible wait.
constexpr std::chrono::milliseconds keeper_patience{3000};

// The tool's status, once the keeper has reported it; a keeper that ended without reporting
// (killed from outside) leaves the status unknown. A keeper that was asked to end the tool and
// does not report within keeper_patience, or is found stopped or lost, is not waited for.
std::optional<int> await_tool_status(posix::KeptTool& kept, Drained& drained) {
  const auto give_up = Clock::now() + keeper_patience;
  while (!drained.tool_status && !drained.keeper_gone) {
    pollfd look{kept.reports.get(), POLLIN, 0};
    const int ready = ::poll(&look, 1, stopped_look);
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 0) {
      const posix::KeeperReport report = posix::read_keeper_report(kept.reports);
      drained.keeper_gone = report.keeper_gone;
      drained.tool_status = report.tool_status;
      continue;
    }
    if (drained.lost.empty()) drained.lost = posix::lost_keeper(kept);
    if (drained.ending && Clock::now() >= give_up) {
      if (drained.lost.empty()) drained.lost = "the tool's keeper did not end the tool within 3 s";
      break;
    }
    drained.ending = drained.ending || !drained.lost.empty();
  }
  return drained.tool_status;
}

// What the POSIX side writes on the feeder's thread. A tool that stops reading is no reason to
// end the caller: SIGPIPE, which a write raises on this thread alone, stays blocked here and the
// write says EPIPE instead.
std::variant<InputFeeder, SystemError> start_input_feeder(Fd write_end, std::string bytes) {
  auto pipe = std::make_shared<Fd>(std::move(write_end));
  return InputFeeder::start(
      [pipe, bytes = std::move(bytes)] {
        sigset_t broken_pipe;
        sigemptyset(&broken_pipe);
        sigaddset(&broken_pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
        (void)write_all(pipe->get(), bytes);
        pipe->reset();
      },
      [](const std::system_error& error) { return SystemError{error.code().value()}; });
}

}  // namespace

std::variant<ProcessExit, SystemError> run_process(const ProcessRequest& request) {
  // Cut at the NUL, the text would reach the program as another value.
  if (text_with_nul(request)) return SystemError{EINVAL};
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

  std::optional<posix::KeptTool> started;
  {
    // Started and entered as one step, so that a clean-up either sees the keeper or has
    // already closed the registry to it.
    const live::StartGuard guard;
    if (!guard.allowed()) return SystemError{ECANCELED};
    auto spawned = spawn(request, in_pipe, out_pipe, err_pipe);
    if (auto* e = std::get_if<SystemError>(&spawned)) return *e;
    if (auto* lost = std::get_if<posix::LostKeeper>(&spawned)) {
      ProcessExit exit;
      exit.lost = std::move(lost->what);
      return exit;
    }
    started.emplace(std::get<posix::KeptTool>(std::move(spawned)));
    if (!live::add_process_tree(started->keeper)) {
      posix::end_kept(started->keeper);
      posix::reap_keeper(*started, keeper_patience);
      return SystemError{ENOMEM};
    }
  }
  posix::KeptTool& kept = *started;
  std::optional<Clock::time_point> deadline;
  if (request.time_limit) deadline = Clock::now() + *request.time_limit;

  // Our copies of the child's ends must go, or the outputs never reach end-of-file; closing the
  // write end of standard input gives the child end-of-input at once.
  in_pipe.read_end.reset();
  std::optional<InputFeeder> feeder;
  if (request.stdin_bytes && !request.stdin_bytes->empty()) {
    auto fed = start_input_feeder(std::move(in_pipe.write_end), *request.stdin_bytes);
    if (auto* started_feeder = std::get_if<InputFeeder>(&fed)) feeder.emplace(std::move(*started_feeder));
  }
  in_pipe.write_end.reset();
  out_pipe.write_end.reset();
  err_pipe.write_end.reset();

  // What the tool left running stays with the scope, which ends it; without one it ends with
  // the run. A keeper with nothing left below it is reaped at once.
  const auto settle_keeper = [&](bool keeper_gone) {
    if (!keeper_gone && request.scope != nullptr && posix::hand_over_to_scope(*request.scope, kept)) return;
    if (!keeper_gone) posix::end_kept(kept.keeper);
    posix::reap_keeper(kept, keeper_patience);
  };

  ProcessExit exit;
  Drained drained;
  try {
    drained = drain(out_pipe.read_end, err_pipe.read_end, exit, kept, deadline);
  } catch (...) {
    // Out of memory for the capture: end the tool and what it started, and reap the keeper
    // rather than leave it behind.
    out_pipe.read_end.reset();
    err_pipe.read_end.reset();
    posix::end_kept(kept.keeper);
    posix::reap_keeper(kept, keeper_patience);
    throw;
  }
  exit.timed_out = drained.timed_out;
  const std::optional<int> status = await_tool_status(kept, drained);
  if (!drained.keeper_gone) {
    // Most keepers end right after their tool: take that end now if it is there.
    pollfd look{kept.reports.get(), POLLIN, 0};
    if (::poll(&look, 1, 0) == 1) drained.keeper_gone = posix::read_keeper_report(kept.reports).keeper_gone;
  }
  settle_keeper(drained.keeper_gone);
  exit.lost = std::move(drained.lost);
  if (!exit.lost.empty()) {
    // Its status, if any came, is not the tool's own end: the tree was ended with the keeper.
    if (status && WIFSIGNALED(*status)) exit.signal = WTERMSIG(*status);
  } else if (!status) {
    // The keeper was killed from outside before its tool ended.
    exit.signal = SIGKILL;
  } else if (WIFEXITED(*status)) {
    exit.exit_code = WEXITSTATUS(*status);
  } else if (WIFSIGNALED(*status)) {
    exit.signal = WTERMSIG(*status);
  }
  return exit;
}

bool found_on_search_path(const std::string& name) {
  const char* search_path = std::getenv("PATH");
  if (name.empty() || name.find('/') != std::string::npos || search_path == nullptr) return false;
  std::string_view rest = search_path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view directory = rest.substr(0, colon);
    // An empty entry is the working directory, as execvp reads it.
    const std::string candidate = (directory.empty() ? std::string(".") : std::string(directory)) + "/" + name;
    struct stat status {};
    if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace platform
