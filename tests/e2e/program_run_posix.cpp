/*
 * Starts a program with posix_spawn, waits for it to end and returns its status and output. Three
 * temporary files stand in for the standard streams: input is written before the start, and both
 * outputs are read back only after the wait. The environment is put together from this process's
 * own, in a map that keeps one value per name.
 */
#include "tests/e2e/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace {

std::vector<std::string> build_environment(const ProgramOptions& options) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    const auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    vars[text.substr(0, eq)] = text.substr(eq + 1);
  }
  // Cleaning comes before the caller's settings, so a test can set a cleaned variable again on
  // purpose.
  for (const std::string& name : cleaned_variables()) vars.erase(name);
  for (const auto& [name, value] : options.env) {
    if (value) vars[name] = *value;
    else vars.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

std::string make_temp_file() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/e2e-XXXXXX";
  // mkstemp creates the file and writes the chosen name over the X's, so the pattern is the real
  // path afterwards.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  close(fd);
  return pattern;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options) {
  // Outputs go to files rather than pipes: nothing to drain concurrently, no deadlock.
  const std::string in_path = make_temp_file();
  const std::string out_path = make_temp_file();
  const std::string err_path = make_temp_file();
  {
    std::ofstream in(in_path, std::ios::binary);
    in << options.stdin_text;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  // There is no O_CREAT, as make_temp_file has already created the file.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_TRUNC, 0);
  if (!options.working_directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers go into the strings of argv_text, which must not grow or change until the spawn
  // is done; env_text likewise.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = build_environment(options);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawn_error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  if (spawn_error != 0) {
    // The status stays -1 and the signal 0, which tells a failed start from a program ended by a
    // signal.
    run.err = "spawn failed: " + std::to_string(spawn_error);
  } else {
    int status = 0;
    // A signal can interrupt waitpid before the child ends, so the call is repeated.
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
  }
  std::remove(in_path.c_str());
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return run;
}

}  // namespace e2e
