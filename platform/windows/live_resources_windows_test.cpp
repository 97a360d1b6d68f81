#include "platform/live_resources.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/temp_dir.h"
#include "tests/support/windows/process_state.h"

namespace platform {
namespace {

using ::test_support::ends_soon;

// Exits with the number of the first expectation that does not hold; the clean-up closes the
// registry for good, so it runs in a process of its own.
[[noreturn]] void clean_up_while_a_case_runs() {
  auto scratch = TempDir::create();
  if (!std::holds_alternative<TempDir>(scratch)) std::_Exit(2);
  const std::string ids = std::get<TempDir>(scratch).path() + "\\ids";
  auto home = TempDir::create();
  if (!std::holds_alternative<TempDir>(home)) std::_Exit(3);
  const std::string home_path = std::get<TempDir>(home).path();
  if (write_whole_file(home_path + "\\tool-state", "x")) std::_Exit(4);

  // The tool starts a child of its own, says so, and sleeps for a minute.
  std::optional<ProcessExit> tool;
  std::thread running([&] {
    auto ran = run_process({PROCESS_PROBE_PATH, {"tree", ids}, {}});
    if (auto* exit = std::get_if<ProcessExit>(&ran)) tool = std::move(*exit);
  });
  for (int i = 0; i < 2000 && !path_exists(ids); ++i) ::Sleep(5);
  std::string text;
  if (read_whole_file(ids, text)) std::_Exit(5);
  const DWORD tool_pid = static_cast<DWORD>(std::atol(text.c_str()));
  const DWORD grandchild_pid = static_cast<DWORD>(std::atol(text.substr(text.find(' ') + 1).c_str()));
  if (tool_pid == 0 || grandchild_pid == 0) std::_Exit(6);
  if (std::get<TempDir>(scratch).remove()) std::_Exit(7);

  if (live_resources_closed()) std::_Exit(8);
  const ULONGLONG started = ::GetTickCount64();
  if (!cleanup_live_resources().empty()) std::_Exit(9);
  running.join();
  // Ended, not slept out: the tool would sleep for a minute.
  if (!tool || ::GetTickCount64() - started > 30000) std::_Exit(10);
  if (tool->out.view() != "started\n" || tool->timed_out) std::_Exit(11);
  if (!ends_soon(tool_pid) || !ends_soon(grandchild_pid)) std::_Exit(12);
  if (path_exists(home_path)) std::_Exit(13);
  if (!live_resources_closed()) std::_Exit(14);
  // The owner's own removal later finds nothing to do.
  if (std::get<TempDir>(home).remove()) std::_Exit(15);

  // Nothing new starts once the registry is closed.
  auto late_dir = TempDir::create();
  auto* dir_error = std::get_if<SystemError>(&late_dir);
  if (dir_error == nullptr || dir_error->code != ERROR_CANCELLED) std::_Exit(16);
  auto late_process = run_process({PROCESS_PROBE_PATH, {"exit", "0"}, {}});
  auto* process_error = std::get_if<SystemError>(&late_process);
  if (process_error == nullptr || process_error->code != ERROR_CANCELLED) std::_Exit(17);
  std::_Exit(0);
}

TEST(LiveResourcesWindows, CleanupEndsToolJobsRemovesDirectoriesAndRefusesNewStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(clean_up_while_a_case_runs(), ::testing::ExitedWithCode(0), "");
}

TEST(LiveResourcesWindows, AFinishedDirectoryOrProcessIsNoLongerLive) {
  { auto dir = TempDir::create(); }
  (void)run_process({PROCESS_PROBE_PATH, {"exit", "0"}, {}});
  // The clean-up of a process with nothing live finds nothing to remove.
  EXPECT_EXIT(std::_Exit(cleanup_live_resources().empty() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
