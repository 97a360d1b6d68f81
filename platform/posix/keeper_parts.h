#pragma once

// What the runner, the keeper server and its keepers (tool_keeper.h) share: the messages on their
// sockets and pipes, and the descriptor numbers a server finds at its start. Internal to the
// keeper's files. Everything here runs in forked children of a threaded process too: system
// calls only, nothing that allocates.

#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

#include "platform/posix/fd.h"
#include "platform/posix/io.h"

namespace platform::posix::keeper {

// ---- A keeper's reports to the runner, on the run's own pipe. ----

enum class ReportKind : std::int32_t { started = 1, not_started = 2, tool_ended = 3, keeper = 4 };

struct Report {
  ReportKind kind;
  std::int32_t value;  ///< the tool's pid, the error of posix_spawn, the tool's wait status, the keeper's pid
};

inline void send(int fd, ReportKind kind, std::int32_t value) noexcept {
  const Report report{kind, value};
  // One record is far below PIPE_BUF: it arrives whole or not at all. A runner that is gone
  // reads nothing, and SIGPIPE is ignored here.
  (void)retry_on_eintr([&] { return ::write(fd, &report, sizeof report); });
}

// ---- The runner's requests to the server, and the starts the server hands to keepers. ----

enum class Request : std::int32_t { start = 1, end = 2, kill = 3, release = 4 };

struct RequestMessage {
  Request kind;
  std::int32_t keeper;  ///< the pid of the keeper it is about; none for start
};

// A start comes with the tool's three ends, the report pipe and the launch.
constexpr int start_descriptors = 5;

// Receives one message with up to `N` descriptors (received close-on-exec); the message's
// length, 0 at end-of-file, or -1. Descriptors beyond `N` are closed.
template <std::size_t N, class Message>
inline ssize_t receive(int socket, Message& message, int (&fds)[N], int& fd_count, int flags) noexcept {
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
inline bool send_with(int socket, const Message& message, const int* fds, int fd_count, int flags = 0) noexcept {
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

// The server is this program again, started afresh so that it is small: a fork of the runner
// would copy its page tables into every keeper. It finds its socket as descriptor 3 and the
// runner's liveness pipe as 4, and binds every symbol at its start, which its forked keepers
// then need not do each.
constexpr const char* server_variable = "GOLDEN_KEEPER_SERVER";
constexpr int server_requests_fd = 3;
constexpr int server_alive_fd = 4;

// ---- Descriptors and signals of the server and its keepers. ----

/// Sets the dispositions of every signal for the server (and so its keepers) and the mask to
/// `watched`.
void settle_signals(const sigset_t& watched) noexcept;

/// Closes every descriptor from `low` to `high`.
void close_from_to(int low, int high) noexcept;

/// Closes every descriptor but those of `keep` (which it sorts).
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

/// A keeper, forked by the server: keeps the tools the server hands it on `own` one after
/// another (keeper_process_linux.cpp).
[[noreturn]] void keep(int own, int runner_alive, pid_t server) noexcept;

/// The server's loop: serves requests until the runner is gone (keeper_server_linux.cpp).
[[noreturn]] void serve(int requests, int runner_alive) noexcept;

}  // namespace platform::posix::keeper
