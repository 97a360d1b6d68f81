// A case that holds a temporary directory and a running tool (which started a child of its own)
// when a failure that cannot reach the case boundary ends the process. The tool appends "<its
// pid> <its child's pid>" to $LINGER_DIR/pids; nothing of the case may outlive the process.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/temp_dir.h"
#include "runner/run/failure.h"
#include "runner/run/register.h"
#include "runner/run/runner_main.h"

namespace {

struct FailsWhenDestroyed {
  ~FailsWhenDestroyed() noexcept(false) { runner::fail("second failure while unwinding"); }
};

}  // namespace

RUNNER_TEST(aborts_with_a_tool_running) {
  const char* dir = std::getenv("LINGER_DIR");
  if (dir == nullptr) runner::fail("LINGER_DIR is not set");
  const std::string pids = std::string(dir) + "/pids";
  auto home = platform::TempDir::create();
  if (!std::holds_alternative<platform::TempDir>(home)) runner::fail("no temporary directory");
  std::thread([] {
    (void)platform::run_process({"bash", {"-c", "sleep 1000 & echo $$ $! >>\"$LINGER_DIR/pids\"; wait"}, {}});
  }).detach();
  // Until the whole line is there: the file exists before echo has written into it.
  for (std::string written; platform::read_whole_file(pids, written) || !written.ends_with('\n');)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  FailsWhenDestroyed guard;
  runner::fail("first failure");
}

int main(int argc, char** argv) {
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
