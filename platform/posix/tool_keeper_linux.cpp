// The runner's side of the keepers (tool_keeper.h): it starts this process's keeper server,
// asks it for starts, ends and releases, and watches it and the keepers for being lost.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/exit_names.h"
#include "platform/live_resources_platform.h"
#include "platform/posix/io.h"
#include "platform/posix/keeper_launch.h"
#include "platform/posix/keeper_parts.h"
#include "platform/posix/pipe.h"
#include "platform/posix/process_table_linux.h"
#include "platform/posix/tool_keeper.h"

extern char** environ;

namespace platform::posix {

using namespace keeper;

namespace {

// The read end of a pipe whose write end only this process holds (close-on-exec): keepers see
// it end when the runner is gone, however it ended.
std::variant<int, SystemError> make_runner_alive_end() {
  auto made = make_pipe();
  if (auto* error = std::get_if<SystemError>(&made)) return *error;
  (void)std::get<Pipe>(made).write_end.release();
  return std::get<Pipe>(made).read_end.release();
}

std::variant<pid_t, SystemError> start_server(const Fd& server_end, const Fd& alive_end) {
  posix_spawn_file_actions_t actions;
  if (const int error = ::posix_spawn_file_actions_init(&actions)) return SystemError{error};
  int error = ::posix_spawn_file_actions_adddup2(&actions, server_end.get(), server_requests_fd);
  if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions, alive_end.get(), server_alive_fd);
  posix_spawnattr_t attributes;
  if (error == 0) error = ::posix_spawnattr_init(&attributes);
  if (error != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return SystemError{error};
  }
  sigset_t no_signals;
  ::sigemptyset(&no_signals);
  ::posix_spawnattr_setsigmask(&attributes, &no_signals);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::vector<std::string> texts;
  for (char** entry = environ; *entry != nullptr; ++entry) texts.emplace_back(*entry);
  texts.push_back(std::string(server_variable) + "=1");
  texts.emplace_back("LD_BIND_NOW=1");
  std::vector<char*> envp;
  for (std::string& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);
  char name[] = "golden-keeper-server";
  char* argv[] = {name, nullptr};
  pid_t server_pid = 0;
  error = ::posix_spawn(&server_pid, "/proc/self/exe", &actions, &attributes, argv, envp.data());
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return SystemError{error};
  return server_pid;
}

// Runs before the program's own static objects are made: a server started by start_server
// serves and never returns to the program. A program that merely inherited the variable, without
// the socket, goes on as itself.
__attribute__((constructor(101))) void serve_when_started_as_server() {
  const char* marker = ::getenv(server_variable);
  if (marker == nullptr) return;
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(server_requests_fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET)
    serve(server_requests_fd, server_alive_fd);
  ::unsetenv(server_variable);
}

// This process's keeper server, started on first use and ending with the process. A copy of
// the runner made by a fork keeps its parent's server, which is not this process's to use or
// close: it starts its own.
struct Server {
  std::mutex mutex;
  pid_t made_by = 0;
  std::atomic<int> requests{-1};  ///< read without the mutex by the calls that end keepers
  std::atomic<pid_t> requests_of{0};
  std::shared_ptr<ServerLife> life;  ///< under the mutex
  std::atomic<pid_t> pid{0};  ///< the server's, for the calls that end keepers
};

Server& server() {
  static Server instance;
  return instance;
}

}  // namespace

struct ServerLife {
  pid_t pid = 0;
  Fd exited;  ///< a pidfd of the server: readable once it has ended; -1 without one
  std::mutex mutex;
  bool reaped = false;  ///< under the mutex, as the rest
  bool stopped = false;  ///< found stopped, and killed for it
  int status = 0;  ///< the wait status, once reaped
  std::atomic<bool> lost{false};  ///< ended or stopped: the next start gets a new server
};

namespace {

// How often a wait that hears nothing looks whether a keeper or the server was stopped.
constexpr int stopped_look_ms = 250;

std::string pid_text(pid_t pid) {
  std::string text = "(pid ";
  text += std::to_string(pid);
  text += ')';
  return text;
}

bool is_stopped(pid_t pid) {
  const auto entry = read_process(pid);
  // 'T': stopped by a signal, and nothing continues it. Not 't': a tracer (strace -f, gdb) stops
  // its tracees for a moment at every system call.
  return entry && entry->state == 'T';
}

std::string end_text(int status) {
  std::string text;
  if (WIFSIGNALED(status)) {
    text = "killed by ";
    if (const auto name = signal_name(WTERMSIG(status))) {
      text += *name;
    } else {
      text += "signal ";
      text += std::to_string(WTERMSIG(status));
    }
  } else {
    text = "exited with code ";
    text += std::to_string(WEXITSTATUS(status));
  }
  return text;
}

// Reaps the server once it has ended, and kills it when it is stopped: the runner's own child,
// it would otherwise stay a zombie, or hold every start of the run. Empty while it serves.
std::string lost_server(ServerLife& life) {
  const std::lock_guard lock(life.mutex);
  if (!life.reaped) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(life.pid), &info, WEXITED | WNOHANG) == 0 && info.si_pid == life.pid) {
      life.status = info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0) : info.si_status;
      life.reaped = true;
    } else if (is_stopped(life.pid)) {
      ::kill(life.pid, SIGKILL);
      (void)retry_on_eintr([&] { return ::waitpid(life.pid, &life.status, 0); });
      life.reaped = life.stopped = true;
    }
  }
  if (!life.reaped) return {};
  life.lost.store(true);
  std::string text = "the keeper server ";
  text += pid_text(life.pid);
  if (life.stopped) {
    text += " was stopped; it has been ended with the tools it kept";
  } else {
    text += " was lost: ";
    text += end_text(life.status);
  }
  return text;
}

struct ServerHandle {
  int requests = -1;
  std::shared_ptr<ServerLife> life;
};

// The server for this process's next start: a new one when there is none yet, or the one that
// takes requests at `failed` is gone (killed from outside) or lost. A lost server's requests end
// stays open: the calls that end keepers read it without the mutex.
std::variant<ServerHandle, SystemError> server_requests(int failed = -1) {
  Server& s = server();
  const std::lock_guard lock(s.mutex);
  const pid_t self = ::getpid();
  if (s.made_by == self && s.requests.load() != failed && s.life && !s.life->lost.load())
    return ServerHandle{s.requests.load(), s.life};
  // One that ended is reaped now, not when the run ends.
  if (s.made_by == self && s.life) (void)lost_server(*s.life);
  auto alive = make_runner_alive_end();
  if (auto* error = std::get_if<SystemError>(&alive)) return *error;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    Fd(std::get<int>(alive)).reset();
    return SystemError{errno};
  }
  Fd runner_end(ends[0]);
  Fd server_end(ends[1]);
  Fd alive_end(std::get<int>(alive));
  // Above the numbers they take in the server, so that neither dup2 overwrites the other.
  for (Fd* end : {&server_end, &alive_end}) {
    if (end->get() > server_alive_fd) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, server_alive_fd + 1);
    if (moved < 0) return SystemError{errno};
    *end = Fd(moved);
  }
  auto started = start_server(server_end, alive_end);
  if (auto* error = std::get_if<SystemError>(&started)) return *error;
  auto life = std::make_shared<ServerLife>();
  life->pid = std::get<pid_t>(started);
#ifdef SYS_pidfd_open
  life->exited = Fd(static_cast<int>(::syscall(SYS_pidfd_open, life->pid, 0)));
#endif
  s.made_by = self;
  s.pid.store(life->pid);
  s.life = life;
  s.requests.store(runner_end.release());
  s.requests_of.store(self);
  return ServerHandle{s.requests.load(), std::move(life)};
}

// Asks this process's server about one of its keepers; nothing when it has none. Waits while
// the server's socket is full, but not for a server that is stopped (or gone).
void request(Request kind, pid_t keeper) noexcept {
  const Server& s = server();
  const int requests = s.requests.load();
  if (requests < 0 || s.requests_of.load() != ::getpid() || keeper <= 0) return;
  while (!send_with(requests, RequestMessage{kind, keeper}, nullptr, 0, MSG_DONTWAIT)) {
    if (errno != EAGAIN) return;
    pollfd room{requests, POLLOUT, 0};
    if (retry_on_eintr([&] { return ::poll(&room, 1, stopped_look_ms); }) != 0) continue;
    try {
      if (is_stopped(s.pid.load())) return;
    } catch (...) {
      return;
    }
  }
}

bool read_whole(int fd, Report& report) {
  auto* bytes = reinterpret_cast<char*>(&report);
  std::size_t have = 0;
  while (have < sizeof report) {
    const ssize_t got = retry_on_eintr([&] { return ::read(fd, bytes + have, sizeof report - have); });
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  return true;
}

// Waits until `reports` is readable; false when the server is lost first (`lost` says how).
bool await_report(const Fd& reports, ServerLife& life, std::string& lost) {
  for (;;) {
    pollfd watch[2] = {{reports.get(), POLLIN, 0}, {life.exited.get(), POLLIN, 0}};
    const int ready = ::poll(watch, life.exited.get() < 0 ? 1 : 2, stopped_look_ms);
    if (ready < 0 && errno != EINTR) return true;  // the read then fails on its own
    if (watch[0].revents != 0) return true;
    if (ready != 0 && watch[1].revents == 0) continue;
    if (lost = lost_server(life); !lost.empty()) return false;
  }
}

}  // namespace

namespace {

// One start through this process's server; `keeper_seen` once a keeper has taken it.
std::variant<KeptTool, SystemError, LostKeeper> start_once(const ToolLaunch& launch, const Fd& launch_file,
                                                           bool& keeper_seen) {
  auto requests = server_requests();
  if (auto* error = std::get_if<SystemError>(&requests)) return *error;
  auto made = make_pipe();
  if (auto* error = std::get_if<SystemError>(&made)) return *error;
  Fd reports = std::move(std::get<Pipe>(made).read_end);
  Fd report_end = std::move(std::get<Pipe>(made).write_end);

  const int fds[start_descriptors] = {launch.tool_ends[0], launch.tool_ends[1], launch.tool_ends[2], report_end.get(),
                                      launch_file.get()};
  if (!send_with(std::get<ServerHandle>(requests).requests, RequestMessage{Request::start, 0}, fds,
                 start_descriptors)) {
    const int error = errno;
    if (error != EPIPE && error != ECONNRESET) return SystemError{error};
    requests = server_requests(std::get<ServerHandle>(requests).requests);
    if (auto* renew_error = std::get_if<SystemError>(&requests)) return *renew_error;
    if (!send_with(std::get<ServerHandle>(requests).requests, RequestMessage{Request::start, 0}, fds,
                   start_descriptors))
      return SystemError{errno};
  }
  std::shared_ptr<ServerLife> life = std::get<ServerHandle>(requests).life;
  // Only the keeper holds the write end now: the pipe ends with it.
  report_end.reset();

  pid_t keeper = 0;
  std::optional<int> not_started;
  Report report{};
  std::string lost;
  while (await_report(reports, *life, lost) && read_whole(reports.get(), report)) {
    if (report.kind == ReportKind::keeper) {
      keeper = static_cast<pid_t>(report.value);
      keeper_seen = true;
    } else if (report.kind == ReportKind::started && keeper > 0) {
      return KeptTool{keeper, static_cast<pid_t>(report.value), std::move(reports), std::move(life)};
    } else if (report.kind == ReportKind::not_started) {
      not_started = report.value;
    }
  }
  if (!lost.empty()) return LostKeeper{std::move(lost)};
  // The keeper is done with this launch once the pipe ends: only then is it let go.
  request(Request::release, keeper);
  return SystemError{not_started.value_or(ECHILD)};
}

}  // namespace

std::variant<KeptTool, SystemError, LostKeeper> start_kept_tool(const ToolLaunch& launch) {
  auto written = write_launch(launch);
  if (auto* error = std::get_if<SystemError>(&written)) return *error;
  bool keeper_seen = false;
  auto started = start_once(launch, std::get<Fd>(written), keeper_seen);
  // A server that was lost before any keeper took the start never started the tool (the start
  // went with the server's socket): a new server starts it.
  if (std::holds_alternative<LostKeeper>(started) && !keeper_seen)
    started = start_once(launch, std::get<Fd>(written), keeper_seen);
  return started;
}

int server_end_watch(const KeptTool& kept) noexcept { return kept.server ? kept.server->exited.get() : -1; }

std::string lost_keeper(const KeptTool& kept) {
  if (kept.server)
    if (std::string lost = lost_server(*kept.server); !lost.empty()) return lost;
  if (!is_stopped(kept.keeper)) return {};
  // Its server is alive and has not been told to let it go: the pid is still the keeper's.
  ::kill(kept.keeper, SIGCONT);
  ::kill(kept.keeper, SIGTERM);
  std::string text = "the tool's keeper ";
  text += pid_text(kept.keeper);
  text += " was stopped; it has been continued to end the tool";
  return text;
}

KeeperReport read_keeper_report(const Fd& reports) {
  KeeperReport news;
  Report report{};
  if (!read_whole(reports.get(), report))
    news.keeper_gone = true;
  else if (report.kind == ReportKind::tool_ended)
    news.tool_status = report.value;
  return news;
}

void end_kept(pid_t keeper) noexcept { request(Request::end, keeper); }

void reap_keeper(KeptTool& kept, std::chrono::milliseconds patience) noexcept {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  // Only the keeper holds the pipe's write end: its end is the keeper's.
  for (bool gone = kept.reports.get() < 0; !gone;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    pollfd look{kept.reports.get(), POLLIN, 0};
    const int ready = ::poll(&look, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 1) {
      gone = read_keeper_report(kept.reports).keeper_gone;
      continue;
    }
    // Stuck (an uninterruptible wait below it), or no poll: what is left below goes to init.
    request(Request::kill, kept.keeper);
    break;
  }
  kept.reports.reset();
  live::remove_process_tree(kept.keeper);
  // The server reaps it once it has ended; until then its pid names no other process.
  request(Request::release, kept.keeper);
}

}  // namespace platform::posix
