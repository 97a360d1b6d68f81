#include "platform/live_resources.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "tests/support/posix/process_state.h"
#include "platform/process.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

using platform::testing::ends_soon;
using platform::testing::is_running;

// Exits with the number of the first expectation that does not hold; the clean-up closes the
// registry for good, so it runs in a child process of its own.
[[noreturn]] void clean_up_while_a_case_runs() {
  auto scratch = TempDir::create();
  if (!std::holds_alternative<TempDir>(scratch)) std::_Exit(2);
  const std::string pids = std::get<TempDir>(scratch).path() + "/pids";
  auto home = TempDir::create();
  if (!std::holds_alternative<TempDir>(home)) std::_Exit(3);
  const std::string home_path = std::get<TempDir>(home).path();
  if (write_whole_file(home_path + "/tool-state", "x")) std::_Exit(4);

  // The tool starts a child of its own, says so, and waits for ever.
  std::optional<ProcessExit> tool;
  std::thread running([&] {
    auto ran = run_process(
        {"bash",
         {"-c", "sleep 1000 & echo $$ $! > '" + pids + ".tmp'; mv '" + pids + ".tmp' '" + pids + "'; wait"},
         {}});
    if (auto* exit = std::get_if<ProcessExit>(&ran)) tool = std::move(*exit);
  });
  for (int i = 0; i < 2000 && !path_exists(pids); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string text;
  if (read_whole_file(pids, text)) std::_Exit(5);
  const pid_t tool_pid = static_cast<pid_t>(std::atol(text.c_str()));
  const pid_t child_pid = static_cast<pid_t>(std::atol(text.substr(text.find(' ') + 1).c_str()));
  if (tool_pid <= 0 || child_pid <= 0) std::_Exit(6);
  std::get<TempDir>(scratch).remove();

  if (live_resources_closed()) std::_Exit(7);
  if (!cleanup_live_resources().empty()) std::_Exit(8);
  running.join();
  if (!tool || tool->signal != SIGKILL) std::_Exit(9);
  if (!ends_soon(tool_pid) || !ends_soon(child_pid)) std::_Exit(10);
  if (path_exists(home_path)) std::_Exit(11);
  if (!live_resources_closed()) std::_Exit(12);
  // The owner's own removal later finds nothing to do.
  if (std::get<TempDir>(home).remove()) std::_Exit(13);

  // Nothing new starts once the registry is closed.
  auto late_dir = TempDir::create();
  auto* dir_error = std::get_if<SystemError>(&late_dir);
  if (dir_error == nullptr || dir_error->code != ECANCELED) std::_Exit(14);
  auto late_process = run_process({"true", {}, {}});
  auto* process_error = std::get_if<SystemError>(&late_process);
  if (process_error == nullptr || process_error->code != ECANCELED) std::_Exit(15);
  std::_Exit(0);
}

TEST(LiveResources, CleanupEndsToolTreesRemovesDirectoriesAndRefusesNewStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(clean_up_while_a_case_runs(), ::testing::ExitedWithCode(0), "");
}

TEST(LiveResources, AFinishedDirectoryOrProcessIsNoLongerLive) {
  { auto dir = TempDir::create(); }
  (void)run_process({"true", {}, {}});
  // The clean-up of a process with nothing live finds nothing to remove.
  EXPECT_EXIT(std::_Exit(cleanup_live_resources().empty() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
