#pragma once

// Runs a built executable as a user would, for the end-to-end tests. Every program a test
// starts here has a time limit: a hang fails the test instead of blocking the test run.

#ifndef _WIN32
#include <spawn.h>
#include <sys/types.h>
#endif

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

/// How long a program that a test starts may run unless the test says otherwise: far beyond
/// any normal run, so that only a hang reaches it.
inline constexpr std::chrono::seconds default_time_limit{300};

struct ProgramRun {
  int exit_status = -1;    ///< the exit code, or -1 when a signal ended the program
  int signal = 0;          ///< the signal that ended it, if any
  std::string out;         ///< standard output, as bytes
  std::string err;         ///< standard error, as bytes
  bool timed_out = false;  ///< it outlived its time limit and was ended (the test has failed)
};

struct ProgramOptions {
  /// Variables set (value) or removed (nullopt) on top of a cleaned copy of this environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string working_directory;  ///< empty: the test's own
  std::string stdin_text;
  std::chrono::milliseconds time_limit = default_time_limit;
};

/// Variables that would make a developer's shell change the bytes a test expects; every run
/// removes them from the program's environment.
const std::vector<std::string>& cleaned_variables();

/// The pending folder that every run gets as GOLDEN_PENDING_DIR unless its options name one: a
/// scratch folder of this test process, so that what a failing suite proposes never lands in
/// the build's own folder.
const std::string& scratch_pending_dir();

#ifndef _WIN32
/// A program started in a process group of its own. Waiting for it always has a limit; one that
/// outlives it is ended with its whole group (SIGTERM, so that a suite cleans up, then SIGKILL)
/// and fails the calling test. One still running when the object goes is ended the same way.
class RunningProgram {
 public:
  /// Starts `program` (searched on PATH when it holds no slash) with `args` after its name and
  /// exactly `env` as its environment; `actions` may redirect its descriptors.
  RunningProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const posix_spawn_file_actions_t* actions = nullptr);
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram& operator=(RunningProgram&&) = delete;
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram();

  pid_t pid() const { return pid_; }
  /// The error number of a failed start; 0 when it started.
  int start_error() const { return start_error_; }
  /// Whether it has ended, without collecting its status.
  bool has_ended() const;
  /// Waits until it ends, at most `limit`, and returns its wait status. At the limit it is ended
  /// with its group and the calling test fails.
  int wait(std::chrono::milliseconds limit = default_time_limit);
  bool timed_out() const { return timed_out_; }

 private:
  void end_group();

  std::string program_;
  pid_t pid_ = 0;
  int start_error_ = 0;
  bool reaped_ = false;
  bool timed_out_ = false;
  int status_after_end_ = 0;
};
#endif

/// Runs `program` with `args` to completion or to `options.time_limit`. The environment is this
/// process's, less the variables that change the runner's behaviour or colour (so that a
/// developer's shell does not leak into the expected bytes), plus `options.env`.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options = {});

/// Replaces what truly varies between runs so whole outputs can be compared:
/// "finished in 1.23s" -> "finished in <time>s", " <0.123s>" -> " <<time>s>",
/// and "(1234) panicked at" thread ids -> "(<tid>) panicked at". Built by clang, failure
/// columns become "<col>" too; compare normalised actual with normalised expected text.
std::string normalize_report(std::string text);

/// Reads a whole file as bytes; fails the calling test when it cannot.
std::string read_file(const std::string& path);

}  // namespace e2e
