// The processes that the golden suite starts, started with nothing around them: for each case a
// fresh home with the settings file, the same tool invocations (the two piped ones through
// `bash -c`), outputs sent to /dev/null, the home removed afterwards. No capture, no checks, no
// report. The lower bound that the suite's own overhead is measured against.
//
//   golden_suite_bare <zix path> [lanes]     lanes: cases run at once, one thread each

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string zix;

void run(const std::string& home, std::vector<std::string> argv) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "HOME" && name != "USERPROFILE" && name != "VDQ_HOME" && name != "ZIX" && name != "LIVE")
      env.push_back(entry);
  }
  env.insert(env.end(), {"HOME=" + home, "USERPROFILE=" + home, "VDQ_HOME=" + home + "/.vdq", "ZIX=" + zix,
                         "LIVE=" + zix + " live"});
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

void run_case(int which) {
  const char* tmp = std::getenv("TMPDIR");
  std::string home = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/.tmpXXXXXX";
  if (mkdtemp(home.data()) == nullptr) std::abort();
  mkdir((home + "/.claude").c_str(), 0777);
  std::ofstream(home + "/.claude/settings.json", std::ios::binary)
      << R"({"env":{"ZIX":")" << zix << R"(","LIVE":")" << zix << R"( live"},"hooks":{}})";
  switch (which) {
    case 1: run(home, {zix, "list"}); break;
    case 2: run(home, {zix, "foobar"}); break;
    case 3: run(home, {zix, "stop", "nosuchid"}); break;
    case 4: run(home, {zix, "cleanup-session"}); break;
    case 5: run(home, {zix, "session-resume"}); break;
    case 6: run(home, {zix, "setup", "testid"}); break;
    case 7:
      run(home, {zix, "setup", "recvr"});
      run(home, {"bash", "-c", "echo 'hello world' | " + zix + " deliver recvr senderid"});
      run(home, {zix, "stop", "recvr"});
      break;
    case 8: run(home, {"bash", "-c", "echo 'msg' | " + zix + " deliver nosuchid fromid"}); break;
    case 9: run(home, {zix, "stop", "--all"}); break;
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  zix = argv[1];
  const int lanes = argc > 2 ? std::atoi(argv[2]) : 1;
  std::vector<std::thread> threads;
  for (int lane = 0; lane < lanes; ++lane)
    threads.emplace_back([lane, lanes] {
      for (int c = 1 + lane; c <= 9; c += lanes) run_case(c);
    });
  for (auto& t : threads) t.join();
  return 0;
}
