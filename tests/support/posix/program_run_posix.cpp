/*
 * Starts a program with posix_spawnp in a process group of its own, waits for it under a time
 * limit and collects its output from temporary files. run_program prepares the files and the
 * environment, passes both to a RunningProgram, then decodes the wait status into a ProgramRun.
 * Two fields decide what may still be done with the child: a zero pid_ means there is none, and
 * reaped_ means its status was collected, so its pid must not be waited for again.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

// Later steps win, because all of them write to one map: the inherited variables, the cleaning,
// the pending folder, then the options. A TERM from the shell is dropped, yet a TERM in
// options.env still reaches the program.
std::vector<std::string> build_environment(const ProgramOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    const auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    // Splits at the first '=' only, so "A=b=c" gives the name A and the value "b=c".
    vars[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const std::string& name : cleaned_variables()) vars.erase(name);
  // Must follow the cleaning, which erases this very name, and precede the options, which may
  // replace or remove it.
  vars["GOLDEN_PENDING_DIR"] = scratch_pending_dir();
  for (const auto& [name, value] : options.env) {
    if (value) vars[name] = *value;
    else vars.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// mkstemp creates the file and writes the chosen name over the X's in `pattern`; the caller
// removes the file.
std::string make_temp_file() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/e2e-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return pattern;
}

}  // namespace

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& env, const posix_spawn_file_actions_t* actions)
    : program_(program) {
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must therefore be complete by now and outlive the
  // spawn call.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = env;
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A group of its own, so that a time limit ends whatever it started in it too.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's own pid the group's id, which is why end_group() can signal -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  start_error_ = posix_spawnp(&pid_, program.c_str(), actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  // Zero marks that no child exists, so wait(), has_ended() and the destructor leave it alone.
  if (start_error_ != 0) pid_ = 0;
}

RunningProgram::RunningProgram(RunningProgram&& other) noexcept
    : program_(std::move(other.program_)),
      pid_(other.pid_),
      start_error_(other.start_error_),
      reaped_(other.reaped_),
      timed_out_(other.timed_out_),
      status_after_end_(other.status_after_end_) {
  // The child now belongs to the new object; without this, the old one's destructor would end it.
  other.pid_ = 0;
}

RunningProgram::~RunningProgram() {
  if (pid_ != 0 && !reaped_) end_group();
}

bool RunningProgram::has_ended() const {
  if (pid_ == 0 || reaped_) return true;
  siginfo_t ended{};
  // WNOWAIT leaves the child collectable, so a later wait() still gets its status.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  // waitid also succeeds while the child runs, and then si_pid stays zero.
  return ended.si_pid != 0;
}

int RunningProgram::wait(std::chrono::milliseconds limit) {
  // This 0 is not a status of the program, so run_program checks start_error() first.
  if (pid_ == 0 || reaped_) return 0;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::microseconds(200);
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) break;
    if (ended < 0 && errno != EINTR) break;
    // Checked only after waitpid, so a program that has already ended gives its status even with a
    // limit of zero.
    if (std::chrono::steady_clock::now() >= give_up) {
      timed_out_ = true;
      ADD_FAILURE() << program_ << " outlived its time limit of " << limit.count()
                    << " ms and was ended with its process group";
      end_group();
      return status_after_end_;
    }
    std::this_thread::sleep_for(pause);
    // The pause doubles from 200 µs through 12.8 ms, then stays at 20 ms: short runs return
    // quickly and long ones cost little polling.
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
  reaped_ = true;
  return status;
}

void RunningProgram::end_group() {
  // SIGTERM first: a suite ends its tools and removes its homes on it.
  ::kill(-pid_, SIGTERM);
  int status = 0;
  // The group gets up to five seconds to clean up; SIGKILL then follows even if the child ended,
  // for members that ignored SIGTERM.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (::waitpid(pid_, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(-pid_, SIGKILL);
  // When the loop above already collected the child, this call fails with ECHILD and `status`
  // keeps the loop's value.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_after_end_ = status;
  reaped_ = true;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options) {
  // Outputs go to files rather than pipes: nothing to drain concurrently, no deadlock.
  const std::string in_path = make_temp_file();
  const std::string out_path = make_temp_file();
  const std::string err_path = make_temp_file();
  {
    // The inner scope closes the stream, so the input is on disk before the child opens it.
    std::ofstream in(in_path, std::ios::binary);
    in << options.stdin_text;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);
  // File actions run in order: the redirections come first, so a relative temporary path still
  // resolves against this process's directory.
  if (!options.working_directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());

  ProgramRun run;
  {
    RunningProgram running(program, args, build_environment(options), &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (running.start_error() != 0) {
      run.err = "spawn failed: " + std::to_string(running.start_error());
    } else {
      const int status = running.wait(options.time_limit);
      run.timed_out = running.timed_out();
      // An exit with code 3 gives exit_status 3 and signal 0; an end by SIGKILL leaves exit_status
      // at -1 and sets signal to 9.
      if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
      run.out = read_file(out_path);
      run.err = read_file(err_path);
    }
  }
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

}  // namespace e2e
