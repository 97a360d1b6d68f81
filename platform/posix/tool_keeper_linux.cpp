#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/exit_names.h"
#include "platform/live_resources_platform.h"
#include "platform/posix/io.h"
#include "platform/posix/keeper_launch.h"
#include "platform/posix/pipe.h"
#include "platform/posix/process_table_linux.h"
#include "platform/posix/tool_keeper.h"

extern char** environ;

namespace platform::posix {
namespace {

enum class ReportKind : std::int32_t { started = 1, not_started = 2, tool_ended = 3, keeper = 4 };

struct Report {
  ReportKind kind;
  std::int32_t value;  ///< the tool's pid, the error of posix_spawn, the tool's wait status, the keeper's pid
};

// ---- Inside the keeper and its server: forked children of a threaded process, so system calls
// only. ----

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

// A start comes with the tool's three ends, the report pipe and the launch.
constexpr int start_descriptors = 5;

// Receives one message with up to `N` descriptors (received close-on-exec); the message's
// length, 0 at end-of-file, or -1. Descriptors beyond `N` are closed.
template <std::size_t N, class Message>
ssize_t receive(int socket, Message& message, int (&fds)[N], int& fd_count, int flags) noexcept {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * N)];
  iovec part{&message, sizeof message};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  fd_count = 0;
  const ssize_t got = retry_on_eintr([&] { return ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC | flags); });
  if (got < 0) return got;
  for (cmsghdr* part_header = CMSG_FIRSTHDR(&header); part_header != nullptr;
       part_header = CMSG_NXTHDR(&header, part_header)) {
    if (part_header->cmsg_level != SOL_SOCKET || part_header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (part_header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(part_header) + i * sizeof(int), sizeof fd);
      if (static_cast<std::size_t>(fd_count) < N)
        fds[fd_count++] = fd;
      else
        Fd(fd).reset();
    }
  }
  return got;
}

// Sends one message with `fds`; false when it did not go whole.
template <class Message>
bool send_with(int socket, const Message& message, const int* fds, int fd_count, int flags = 0) noexcept {
  iovec part{const_cast<Message*>(&message), sizeof message};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * start_descriptors)] = {};
  if (fd_count > 0) {
    header.msg_control = control;
    header.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<std::size_t>(fd_count));
    cmsghdr* fds_header = CMSG_FIRSTHDR(&header);
    fds_header->cmsg_level = SOL_SOCKET;
    fds_header->cmsg_type = SCM_RIGHTS;
    fds_header->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<std::size_t>(fd_count));
    std::memcpy(CMSG_DATA(fds_header), fds, sizeof(int) * static_cast<std::size_t>(fd_count));
  }
  return retry_on_eintr([&] { return ::sendmsg(socket, &header, MSG_NOSIGNAL | flags); }) ==
         static_cast<ssize_t>(sizeof message);
}

// What a keeper tells its server on its own socket: that it is free for the next tool.
constexpr char keeper_free = 'F';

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

// ---- The keeper server: single-threaded, system calls only. ----

enum class Request : std::int32_t { start = 1, end = 2, kill = 3, release = 4 };

struct RequestMessage {
  Request kind;
  std::int32_t keeper;  ///< the pid of the keeper it is about; none for start
};

// Only the server's own children that it has not reaped: never a pid that a reaped keeper left.
bool own_unreaped_child(pid_t pid) noexcept {
  if (pid <= 1) return false;
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) == 0;
}

// The server's keepers: each busy with a tool until the runner lets it go, then free for the
// next, unless it ended (or was killed) meanwhile.
struct KeeperSlot {
  pid_t pid = 0;
  int own = -1;  ///< the server's end of the keeper's socket
  bool busy = false;
  bool killed = false;
};

class Keepers {
 public:
  KeeperSlot* find(pid_t pid) noexcept {
    for (std::size_t i = 0; i < count_; ++i)
      if (slots_[i].pid == pid) return &slots_[i];
    return nullptr;
  }
  KeeperSlot* free_one() noexcept {
    for (std::size_t i = 0; i < count_; ++i)
      if (!slots_[i].busy) return &slots_[i];
    return nullptr;
  }
  KeeperSlot* add(pid_t pid, int own) noexcept {
    if (count_ == std::size(slots_)) return nullptr;
    slots_[count_] = KeeperSlot{pid, own, true, false};
    return &slots_[count_++];
  }
  /// Forgets a keeper that ended, and closes its socket; the caller reaps it.
  void drop(KeeperSlot* slot) noexcept {
    Fd(slot->own).reset();
    *slot = slots_[--count_];
  }

 private:
  KeeperSlot slots_[1024];
  std::size_t count_ = 0;
};

// Hands a start to a free keeper, or to a new one. A keeper that cannot take it has ended.
void hand_out(Keepers& keepers, const int (&received)[start_descriptors], int runner_alive, pid_t self,
              std::size_t& releasing_count, pid_t* releasing) noexcept {
  const char start = 's';
  for (KeeperSlot* slot; (slot = keepers.free_one()) != nullptr;) {
    if (send_with(slot->own, start, received, start_descriptors)) {
      slot->busy = true;
      return;
    }
    const pid_t pid = slot->pid;
    keepers.drop(slot);
    if (::waitpid(pid, nullptr, WNOHANG | __WALL) == 0 && releasing_count < 512) releasing[releasing_count++] = pid;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    send(received[3], ReportKind::not_started, errno);
    return;
  }
  const pid_t keeper = ::fork();
  if (keeper == 0) keep(pair[1], runner_alive, self);
  const int error = errno;
  Fd(pair[1]).reset();
  if (keeper < 0) {
    Fd(pair[0]).reset();
    send(received[3], ReportKind::not_started, error);
    return;
  }
  // Without a slot the keeper keeps this one tool: its socket closes after the start.
  KeeperSlot* slot = keepers.add(keeper, pair[0]);
  if (!send_with(pair[0], start, received, start_descriptors)) send(received[3], ReportKind::not_started, ECHILD);
  if (slot == nullptr) Fd(pair[0]).reset();
}

[[noreturn]] void serve(int requests, int runner_alive) noexcept {
  sigset_t none;
  ::sigemptyset(&none);
  settle_signals(none);
  int keep_open[] = {requests, runner_alive};
  close_all_but(keep_open);
  // Handed over by dup2, which cleared the flag: no tool may hold either.
  for (int fd : keep_open) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  const pid_t self = ::getpid();
  static Keepers keepers;
  // Keepers let go of that had not quite ended yet: reaped as they end.
  pid_t releasing[512];
  std::size_t releasing_count = 0;
  for (;;) {
    for (std::size_t i = 0; i < releasing_count;)
      if (::waitpid(releasing[i], nullptr, WNOHANG | __WALL) != 0)
        releasing[i] = releasing[--releasing_count];
      else
        ++i;
    pollfd watch[2] = {{requests, POLLIN, 0}, {runner_alive, POLLIN, 0}};
    if (::poll(watch, 2, releasing_count > 0 ? 10 : -1) < 0) continue;
    // The runner is gone: its keepers end their trees, and nothing is left to serve.
    if (watch[1].revents != 0) ::_exit(0);
    if (watch[0].revents == 0) continue;
    RequestMessage message{};
    int received[start_descriptors] = {-1, -1, -1, -1, -1};
    int received_count = 0;
    const ssize_t got = receive(requests, message, received, received_count, 0);
    if (got == 0) ::_exit(0);
    if (got < 0) {
      if (errno == EAGAIN) continue;
      ::_exit(0);
    }
    KeeperSlot* slot = got == static_cast<ssize_t>(sizeof message) ? keepers.find(message.keeper) : nullptr;
    if (got == static_cast<ssize_t>(sizeof message)) switch (message.kind) {
        case Request::start:
          if (received_count == start_descriptors)
            hand_out(keepers, received, runner_alive, self, releasing_count, releasing);
          break;
        case Request::end:
        case Request::kill:
          // A free keeper's tool has been let go of: a late request is about that one.
          if (slot != nullptr && !slot->busy) break;
          if (slot != nullptr && message.kind == Request::kill) slot->killed = true;
          if (own_unreaped_child(message.keeper))
            ::kill(message.keeper, message.kind == Request::end ? SIGTERM : SIGKILL);
          break;
        case Request::release: {
          if (slot != nullptr && slot->busy && !slot->killed) {
            // A keeper says it is free before its report pipe ends, and the runner lets it go
            // only after that end: the word is there unless the keeper has ended.
            char word = 0;
            if (::recv(slot->own, &word, 1, MSG_DONTWAIT) == 1 && word == keeper_free) {
              slot->busy = false;
              break;
            }
          }
          if (slot != nullptr) keepers.drop(slot);
          if (!own_unreaped_child(message.keeper)) break;
          if (::waitpid(message.keeper, nullptr, WNOHANG | __WALL) != 0) break;
          if (releasing_count < std::size(releasing))
            releasing[releasing_count++] = message.keeper;
          else
            (void)retry_on_eintr([&] { return ::waitpid(message.keeper, nullptr, __WALL); });
          break;
        }
      }
    for (int i = 0; i < received_count; ++i) Fd(received[i]).reset();
  }
}

// ---- In the runner. ----

// The read end of a pipe whose write end only this process holds (close-on-exec): keepers see
// it end when the runner is gone, however it ended.
std::variant<int, SystemError> make_runner_alive_end() {
  auto made = make_pipe();
  if (auto* error = std::get_if<SystemError>(&made)) return *error;
  (void)std::get<Pipe>(made).write_end.release();
  return std::get<Pipe>(made).read_end.release();
}

// The server is this program again, started afresh so that it is small: a fork of the runner
// would copy its page tables into every keeper. It finds its socket as descriptor 3 and the
// runner's liveness pipe as 4, and binds every symbol at its start, which its forked keepers
// then need not do each.
constexpr const char* server_variable = "GOLDEN_KEEPER_SERVER";
constexpr int server_requests_fd = 3;
constexpr int server_alive_fd = 4;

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
  // 'T' stopped by a signal, 't' stopped by a tracer: neither goes on by itself.
  return entry && (entry->state == 'T' || entry->state == 't');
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
