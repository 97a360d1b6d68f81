#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/live_resources_platform.h"
#include "platform/posix/io.h"
#include "platform/posix/pipe.h"
#include "platform/posix/tool_keeper.h"

namespace platform::posix {
namespace {

enum class ReportKind : std::int32_t { started = 1, not_started = 2, tool_ended = 3 };

struct Report {
  ReportKind kind;
  std::int32_t value;  ///< the tool's pid, the error of posix_spawn, or the tool's wait status
};

// ---- Inside the keeper: a forked child of a threaded process, so system calls only. ----

void send(int fd, ReportKind kind, std::int32_t value) noexcept {
  const Report report{kind, value};
  // One record is far below PIPE_BUF: it arrives whole or not at all. A runner that is gone
  // reads nothing, and SIGPIPE is ignored here.
  (void)retry_on_eintr([&] { return ::write(fd, &report, sizeof report); });
}

// Signals that would end the keeper and leave its processes to init: terminal and user signals
// are the runner's business; SIGTERM (from the runner) and SIGCHLD are read from a signalfd.
bool keeper_ignores(int signal_number) {
  switch (signal_number) {
    case SIGINT:
    case SIGQUIT:
    case SIGHUP:
    case SIGPIPE:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGXFSZ:
      return true;
    default:
      return false;
  }
}

void settle_signals(const sigset_t& watched) noexcept {
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);
  // The runner's handlers (termination, backtraces) must never run in here.
  for (int signal_number = 1; signal_number < 32; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    struct sigaction action {};
    action.sa_handler = keeper_ignores(signal_number) ? SIG_IGN : SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
  }
}

void close_from_to(int low, int high) noexcept {
  if (low > high) return;
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(low), static_cast<unsigned>(high), 0u) == 0) return;
#endif
  const long limit = ::sysconf(_SC_OPEN_MAX);
  const int last = std::min<long>(high, limit > 0 ? limit - 1 : 65535);
  // Copies of the runner's descriptors, which nothing here owns: each is taken over to be closed.
  for (int fd = low; fd <= last; ++fd) Fd(fd).reset();
}

// Every descriptor but `keep` (sorted) goes: a copy of another run's pipe held here would keep
// that run's outputs from ever ending, and the runner's own streams are none of the keeper's.
template <std::size_t N>
void close_all_but(int (&keep)[N]) noexcept {
  std::sort(keep, keep + N);
  int next = 0;
  for (int fd : keep) {
    if (fd < next) continue;
    close_from_to(next, fd - 1);
    next = fd + 1;
  }
  close_from_to(next, 0x7FFFFFFF);
}

std::size_t format_number(char* out, long value) noexcept {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

long parse_number(const char*& at, const char* end) noexcept {
  while (at < end && (*at < '0' || *at > '9')) ++at;
  if (at == end) return -1;
  long value = 0;
  while (at < end && *at >= '0' && *at <= '9') value = value * 10 + (*at++ - '0');
  return value;
}

// Kills the children listed in /proc/thread-self/children; false when the list is not there.
// One buffer's worth is enough: the caller kills again until no child is left.
bool kill_listed_children() noexcept {
  Fd children(::open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC));
  if (children.get() < 0) return false;
  char buffer[4096];
  const ssize_t got = retry_on_eintr([&] { return ::read(children.get(), buffer, sizeof buffer); });
  children.reset();
  const char* at = buffer;
  const char* end = buffer + std::max<ssize_t>(got, 0);
  // A full buffer may end in the middle of a pid: that one waits for the next round.
  if (got == static_cast<ssize_t>(sizeof buffer))
    while (end > buffer && end[-1] != ' ') --end;
  for (long pid; (pid = parse_number(at, end)) > 0;) ::kill(static_cast<pid_t>(pid), SIGKILL);
  return true;
}

// Where the kernel keeps no list of children: every process whose parent is the keeper, from
// /proc/<pid>/stat ("pid (name) state ppid ...", the name may hold anything but ends at the
// last ')').
void kill_children_from_stat() noexcept {
  const Fd dir(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return;
  const pid_t self = ::getpid();
  alignas(8) char entries[8192];
  for (;;) {
    const long got = ::syscall(SYS_getdents64, dir.get(), entries, sizeof entries);
    if (got <= 0) break;
    for (long offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + offset);
      offset += entry->d_reclen;
      const char* name = entry->d_name;
      const char* name_end = name;
      while (*name_end != '\0') ++name_end;
      const long pid = parse_number(name, name_end);
      if (pid <= 0 || name != name_end) continue;
      char path[48] = "/proc/";
      std::size_t length = 6 + format_number(path + 6, pid);
      const char tail[] = "/stat";
      for (char c : tail) path[length++] = c;
      Fd stat(::open(path, O_RDONLY | O_CLOEXEC));
      if (stat.get() < 0) continue;
      char text[1024];
      const ssize_t read = ::read(stat.get(), text, sizeof text);
      stat.reset();
      if (read <= 0) continue;
      const char* close_paren = nullptr;
      for (const char* c = text; c < text + read; ++c)
        if (*c == ')') close_paren = c;
      if (close_paren == nullptr || close_paren + 4 >= text + read) continue;
      const char* at = close_paren + 4;  // past ") S "
      if (parse_number(at, text + read) == self) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
}

// Killing its children hands their children to the keeper, its subreaper: killing the children
// again until none is left ends the whole tree, whatever sessions and groups it made.
void kill_children() noexcept {
  if (!kill_listed_children()) kill_children_from_stat();
}

// Reaps every child that has ended; false once the keeper has no child left.
bool reap_ended(pid_t tool, int reports, bool block) noexcept {
  for (;;) {
    int status = 0;
    const pid_t pid = retry_on_eintr([&] { return ::waitpid(-1, &status, (block ? 0 : WNOHANG) | __WALL); });
    if (pid > 0) {
      if (pid == tool) send(reports, ReportKind::tool_ended, status);
      if (block) return true;
      continue;
    }
    return pid == 0;  // else ECHILD
  }
}

[[noreturn]] void keep(const ToolLaunch& launch, int reports, int runner_alive) noexcept {
  sigset_t watched;
  ::sigemptyset(&watched);
  ::sigaddset(&watched, SIGTERM);
  ::sigaddset(&watched, SIGCHLD);
  settle_signals(watched);
  int keep_open[] = {launch.tool_ends[0], launch.tool_ends[1], launch.tool_ends[2], reports, runner_alive};
  close_all_but(keep_open);
  // Orphans below the keeper become its children, not init's: nothing leaves its tree.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);

  pid_t tool = 0;
  const int spawned = launch.search_path ? ::posix_spawnp(&tool, launch.program, launch.actions,
                                                          launch.attributes, launch.argv, launch.envp)
                                         : ::posix_spawn(&tool, launch.program, launch.actions, launch.attributes,
                                                         launch.argv, launch.envp);
  // The runner's descriptors, copied by the fork: the keeper's own copies to close.
  for (int fd : launch.tool_ends) Fd(fd).reset();
  if (spawned != 0) {
    send(reports, ReportKind::not_started, spawned);
    ::_exit(0);
  }
  send(reports, ReportKind::started, tool);

  const int signals = ::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signals < 0) {
    // Without a signalfd the keeper can only reap; a request to end then ends the keeper
    // itself, and what is below it goes to init, as it would without a keeper.
    ::sigprocmask(SIG_UNBLOCK, &watched, nullptr);
    while (reap_ended(tool, reports, true)) {
    }
    ::_exit(0);
  }
  bool ending = false;
  for (;;) {
    if (!reap_ended(tool, reports, false)) ::_exit(0);
    if (ending) {
      kill_children();
      if (!reap_ended(tool, reports, true)) ::_exit(0);
      continue;
    }
    pollfd watch[2] = {{signals, POLLIN, 0}, {runner_alive, POLLIN, 0}};
    if (::poll(watch, 2, -1) < 0) continue;
    // The runner's end of this pipe closes only when the runner is gone.
    if (watch[1].revents != 0) ending = true;
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      if (info.ssi_signo == SIGTERM) ending = true;
  }
}

// ---- In the runner. ----

// The read end of a pipe whose write end only this process holds (close-on-exec): keepers see
// it end when the runner is gone, however it ended. Made anew in a forked copy of the runner.
std::variant<int, SystemError> runner_alive_end() {
  static std::mutex mutex;
  static pid_t made_by = 0;
  static int read_end = -1;
  const std::lock_guard lock(mutex);
  if (made_by == ::getpid()) return read_end;
  auto made = make_pipe();
  if (auto* error = std::get_if<SystemError>(&made)) return *error;
  // A copy made by a fork keeps its parent's pipe, which is not this process's to close.
  read_end = std::get<Pipe>(made).read_end.release();
  (void)std::get<Pipe>(made).write_end.release();
  made_by = ::getpid();
  return read_end;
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

}  // namespace

std::variant<KeptTool, SystemError> start_kept_tool(const ToolLaunch& launch) {
  auto alive = runner_alive_end();
  if (auto* error = std::get_if<SystemError>(&alive)) return *error;
  auto made = make_pipe();
  if (auto* error = std::get_if<SystemError>(&made)) return *error;
  Fd reports = std::move(std::get<Pipe>(made).read_end);
  Fd report_end = std::move(std::get<Pipe>(made).write_end);

  const pid_t keeper = ::fork();
  if (keeper < 0) return SystemError{errno};
  if (keeper == 0) keep(launch, report_end.get(), std::get<int>(alive));
  report_end.reset();

  Report first{};
  if (read_whole(reports.get(), first) && first.kind == ReportKind::started)
    return KeptTool{keeper, static_cast<pid_t>(first.value), std::move(reports)};
  // Not started: the keeper has ended, or ends now.
  (void)retry_on_eintr([&] { return ::waitpid(keeper, nullptr, 0); });
  if (first.kind == ReportKind::not_started) return SystemError{first.value};
  return SystemError{ECHILD};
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

void end_kept(pid_t keeper) noexcept { ::kill(keeper, SIGTERM); }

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
    ::kill(kept.keeper, SIGKILL);
    break;
  }
  kept.reports.reset();
  siginfo_t info{};
  (void)retry_on_eintr(
      [&] { return ::waitid(P_PID, static_cast<id_t>(kept.keeper), &info, WEXITED | WNOWAIT); });
  live::remove_process_tree(kept.keeper);
  (void)retry_on_eintr([&] { return ::waitpid(kept.keeper, nullptr, 0); });
}

}  // namespace platform::posix
