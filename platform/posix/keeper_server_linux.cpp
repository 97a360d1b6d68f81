// The keeper server (tool_keeper.h): one small single-threaded process per runner that forks
// keepers, hands each start to a free one, ends or kills one on request, and takes one back only
// once the runner has let it go. System calls only.

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/posix/keeper_parts.h"

namespace platform::posix::keeper {
namespace {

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

}  // namespace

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

}  // namespace platform::posix::keeper
