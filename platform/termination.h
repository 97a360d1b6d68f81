#pragma once

// How the process meets requests to end it from outside, and a closed output.

namespace platform {

/// Makes a write to a pipe or socket whose reader has gone fail with an error (EPIPE) instead
/// of ending the process, so the runner can report it. Tool processes still start with the
/// default behaviour (see run_process).
void ignore_broken_pipe() noexcept;

/// Takes over the termination requests: SIGINT, SIGTERM and SIGHUP on POSIX (a Windows
/// implementation: Ctrl-C, Ctrl-Break and console close through a console control handler).
/// They are handled on a dedicated thread, never in an asynchronous handler, so `on_request`
/// may lock and allocate. It is called once, for the first request; afterwards the process
/// ends as that request ends a process by default: on POSIX by the same signal, as shells
/// expect. A request that the process's parent set to be ignored (nohup) stays ignored.
///
/// On POSIX the signals are blocked in the calling thread and, by inheritance, in every thread
/// created after it: call this first thing in main, before any other thread exists. Returns
/// false when the watch could not be set up (the requests then keep their previous effect).
bool watch_termination_requests(void (*on_request)()) noexcept;

}  // namespace platform
