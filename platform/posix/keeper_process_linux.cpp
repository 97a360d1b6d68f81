// A keeper (tool_keeper.h): forked by the keeper server, it starts each tool it is handed, is the
// subreaper of everything the tool starts, and ends that tree on request, when its server is
// gone, or when the runner is. A forked child of a single-threaded server: system calls only.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/keeper_launch.h"
#include "platform/posix/keeper_parts.h"

namespace platform::posix::keeper {
namespace {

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

}  // namespace

void settle_signals(const sigset_t& watched) noexcept {
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);
  // Set once in the server, whose keepers inherit them: only the mask is theirs to set.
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

namespace {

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

// Starts the tool as posix_spawn with file actions would: its standard streams, its working
// directory, its own process group, the signal defaults. The keeper's other descriptors are all
// close-on-exec. Returns 0 or the error. The keeper goes back to `home` afterwards.
int start_tool(const MappedLaunch& launch, const int (&ends)[3], int home, pid_t& tool) noexcept {
  for (int stream = 0; stream < 3; ++stream)
    if (::dup2(ends[stream], stream) < 0) return errno;
  if (launch.working_directory[0] != '\0' && ::chdir(launch.working_directory) != 0) return errno;
  posix_spawnattr_t attributes;
  int spawned = ::posix_spawnattr_init(&attributes);
  if (spawned == 0) {
    sigset_t no_signals;
    ::sigemptyset(&no_signals);
    ::posix_spawnattr_setsigmask(&attributes, &no_signals);
    ::posix_spawnattr_setsigdefault(&attributes, &launch.default_signals);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    spawned = launch.search_path
                  ? ::posix_spawnp(&tool, launch.program, nullptr, &attributes, launch.argv, launch.envp)
                  : ::posix_spawn(&tool, launch.program, nullptr, &attributes, launch.argv, launch.envp);
    ::posix_spawnattr_destroy(&attributes);
  }
  if (launch.working_directory[0] != '\0') (void)::fchdir(home);
  return spawned;
}

// A descriptor received below 3 would be overwritten by the tool's standard streams.
int above_standard_streams(int fd) noexcept {
  if (fd < 0 || fd > 2) return fd;
  Fd low(fd);
  return ::fcntl(low.get(), F_DUPFD_CLOEXEC, 3);
}

// Keeps one tool (with the descriptors the runner sent: the tool's three ends, the report
// pipe, the launch) until nothing is left below the keeper. True when the keeper may keep the
// next one; false when the runner is gone.
bool keep_one(int (&received)[start_descriptors], int runner_alive, int home, int signals, bool ending) noexcept {
  for (int& fd : received) fd = above_standard_streams(fd);
  const int ends[3] = {received[0], received[1], received[2]};
  const int reports = received[3];
  send(reports, ReportKind::keeper, ::getpid());
  MappedLaunch launch;
  pid_t tool = 0;
  int spawned = read_launch(received[4], launch) ? 0 : EINVAL;
  if (spawned == 0) spawned = ending ? ECANCELED : start_tool(launch, ends, home, tool);
  unmap_launch(launch);
  // The tool's ends: the keeper must not hold its outputs open.
  for (int fd : ends) Fd(fd).reset();
  for (int stream = 0; stream < 3; ++stream) Fd(stream).reset();
  Fd(received[4]).reset();
  if (spawned != 0) {
    send(reports, ReportKind::not_started, spawned);
    return !ending;
  }
  send(reports, ReportKind::started, tool);
  bool runner_gone = false;
  for (;;) {
    if (!reap_ended(tool, reports, false)) return !runner_gone;
    if (ending) {
      kill_children();
      if (!reap_ended(tool, reports, true)) return !runner_gone;
      continue;
    }
    pollfd watch[2] = {{signals, POLLIN, 0}, {runner_alive, POLLIN, 0}};
    if (::poll(watch, 2, -1) < 0) continue;
    // The runner's end of this pipe closes only when the runner is gone.
    if (watch[1].revents != 0) ending = runner_gone = true;
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      if (info.ssi_signo == SIGTERM) ending = true;
  }
}

// A keeper, forked by the server: it keeps the tools the server hands it on `own` one after
// another, and tells the server each time nothing is left below it.
}  // namespace

[[noreturn]] void keep(int own, int runner_alive, pid_t server) noexcept {
  sigset_t watched;
  ::sigemptyset(&watched);
  ::sigaddset(&watched, SIGTERM);
  ::sigaddset(&watched, SIGCHLD);
  // The server's dispositions (settle_signals) are the keeper's too.
  ::sigprocmask(SIG_SETMASK, &watched, nullptr);
  int keep_open[] = {own, runner_alive};
  close_all_but(keep_open);
  // A server that is gone can no longer pass on a request to end: its keepers end then.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
  // Orphans below the keeper become its children, not init's: nothing leaves its tree.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  // Both above the standard streams, which each tool's ends take for a moment.
  const int home = above_standard_streams(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  const int signals = above_standard_streams(::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC));
  if (home < 0 || signals < 0) ::_exit(0);
  for (;;) {
    char start = 0;
    int received[start_descriptors] = {-1, -1, -1, -1, -1};
    int count = 0;
    const ssize_t got = receive(own, start, received, count, 0);
    if (got <= 0 || count != start_descriptors) ::_exit(0);
    // A request to end the tool before, sent once that one had ended, is no business of this one.
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    const bool free = keep_one(received, runner_alive, home, signals, ::getppid() != server);
    // Free before the report pipe ends: the runner lets the keeper go only after that end.
    if (free) (void)retry_on_eintr([&] { return ::send(own, &keeper_free, 1, MSG_NOSIGNAL); });
    Fd(received[3]).reset();
    if (!free) ::_exit(0);
  }
}

}  // namespace platform::posix::keeper
