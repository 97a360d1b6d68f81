// A case that starts a child of its own and waits for it, beside cases whose tools leave
// processes behind (in a session of their own, with no environment) that their scopes end: the
// runner never takes the status that belongs to the suite's own code.

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <variant>

#include "platform/process.h"
#include "platform/process_scope.h"
#include "platform/temp_dir.h"
#include "runner/runner.h"

extern char** environ;

RUNNER_TEST(waits_for_its_own_child) {
  posix_spawnattr_t attributes;
  RUNNER_ASSERT_EQ(posix_spawnattr_init(&attributes), 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t child = 0;
  // It ends while the other cases' tools start and end.
  char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("sleep 0.3; exit 7"),
                        nullptr};
  const int spawned = posix_spawnp(&child, "sh", nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  RUNNER_ASSERT_EQ(spawned, 0);
  int status = 0;
  RUNNER_ASSERT_EQ(waitpid(child, &status, 0), child);
  RUNNER_ASSERT(WIFEXITED(status));
  RUNNER_ASSERT_EQ(WEXITSTATUS(status), 7);
}

RUNNER_TEST(tools_leave_processes_behind) {
  for (int run = 0; run < 20; ++run) {
    auto home = std::get<platform::TempDir>(platform::TempDir::create());
    auto scope = std::get<platform::ProcessScope>(platform::ProcessScope::create(home.path()));
    platform::ProcessRequest request{
        "bash",
        {"-c", "setsid sleep 100 >/dev/null 2>&1 & env -i sleep 100 >/dev/null 2>&1 & exit 0"},
        {{"HOME", home.path()}}};
    request.scope = &scope;
    RUNNER_ASSERT(std::holds_alternative<platform::ProcessExit>(platform::run_process(request)));
    scope.end();
  }
}

int main(int argc, char** argv) { runner::runner_main(runner::registered_cases(), argc, argv); }
