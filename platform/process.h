#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/byte_buffer.h"
#include "platform/system_error.h"

namespace platform {

class ProcessScope;

/// What to start: a program with its arguments and environment overrides.
struct ProcessRequest {
  /// A path (it holds a separator) or a name looked up on the search path.
  std::string program;
  /// The arguments after the program's own name.
  std::vector<std::string> args;
  /// Set for the child on top of the inherited environment; later entries win.
  std::vector<std::pair<std::string, std::string>> env;
  /// How long the program may run; when it expires the program is ended together with
  /// everything it started, and what it wrote so far is kept. No limit when absent.
  std::optional<std::chrono::nanoseconds> time_limit = std::nullopt;
  /// The scope (process_scope.h) that the program and everything it starts belong to, which
  /// must outlive the run; on POSIX the environment must name the scope's directory. Without
  /// one the program's tree is its own.
  const ProcessScope* scope = nullptr;
  /// Inherited variables the child does not get (those of `env` it still gets).
  std::vector<std::string> env_remove = {};
  /// Written to the child's standard input, which is then closed; without it the input is
  /// closed at once. A child that stops reading (or exits) ends the writing, and what it left
  /// running cannot hold the run: the writer then carries on on its own.
  std::optional<std::string> stdin_bytes = std::nullopt;
  /// Where the child starts; empty: the caller's working directory.
  std::string working_directory = {};
};

/// How a child ended and everything it wrote.
struct ProcessExit {
  std::optional<int> exit_code;  ///< absent when a signal ended the child
  int signal = 0;                ///< the terminating signal, 0 when it exited
  bool timed_out = false;        ///< ended because the request's time limit expired
  ByteBuffer out;                ///< standard output; empty when it could not be read
  ByteBuffer err;                ///< standard error; empty when it could not be read
  /// Bytes of each output that arrived after the program's own process had exited, written by
  /// processes it left running.
  std::size_t late_out = 0;
  std::size_t late_err = 0;
  /// Reading stopped at output_limit_after_exit while processes the program left running still
  /// held an output open: what they wrote later is missing.
  bool output_cut = false;
  /// What kept the run from ending normally, when something did: a keeper of the run, or the
  /// server that starts them, was stopped or ended from outside (Linux). The run has then no
  /// exit code, and its outputs may miss what the tool wrote. Empty for every other run.
  std::string lost = {};
};

/// How long the outputs are still read after the program's own process has exited, while
/// processes it started keep them open (never past the request's time limit). Everything the
/// program wrote is in the pipes when it exits and is read first; a leftover that holds an
/// output longer cuts it (ProcessExit::output_cut).
inline constexpr std::chrono::milliseconds output_limit_after_exit{2000};

/// A text of a request that no program can receive: it holds a NUL byte, where the system's
/// strings end. Passed on, it would reach the program cut short, or shift the texts after it.
struct TextWithNul {
  std::string what;   ///< which text: "the program", "argument 2", "the variable `NAME`", ...
  std::string value;  ///< the whole text, NUL included
};

/// The first text of `request` (program, arguments, variables' names and values, removed
/// names, working directory) that holds a NUL byte; run_process refuses such a request with
/// EINVAL, starting nothing.
std::optional<TextWithNul> text_with_nul(const ProcessRequest& request);

/// Runs the program to completion. Its three standard streams are pipes that no other child
/// inherits, and it inherits no other descriptor: standard input gets `stdin_bytes` or is closed at once, and both
/// outputs are read concurrently, to their end or until output_limit_after_exit after the
/// program exited, whichever comes first. The program starts with every signal unblocked
/// and SIGPIPE at its default, in a process tree of its own (below a keeper process that is
/// the subreaper of everything it starts on Linux, a job object on Windows) that is known to
/// the registry of live_resources.h while it lives, so that cleanup_live_resources can end it
/// with all its descendants. What the program leaves running lives on with the request's scope
/// and ends with it; without a scope it ends when the run does. A program that cannot be
/// started is a SystemError (ECANCELED once cleanup_live_resources has run); everything after
/// a successful start is part of the ProcessExit.
std::variant<ProcessExit, SystemError> run_process(const ProcessRequest& request);

/// Whether run_process would find the program `name` (a bare name) on the search path.
bool found_on_search_path(const std::string& name);

}  // namespace platform
