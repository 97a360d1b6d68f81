#include "platform/process_scope.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "platform/process.h"
#include "platform/temp_dir.h"
#include "tests/support/windows/process_state.h"

namespace platform {
namespace {

ProcessExit run_in(const ProcessScope* scope, std::vector<std::string> args) {
  ProcessRequest request{PROCESS_PROBE_PATH, std::move(args), {}};
  request.scope = scope;
  // A run that would hang fails as timed out instead.
  request.time_limit = std::chrono::seconds(20);
  auto ran = run_process(request);
  if (auto* error = std::get_if<SystemError>(&ran)) {
    ADD_FAILURE() << "the probe did not start: " << error->describe();
    return {};
  }
  return std::get<ProcessExit>(std::move(ran));
}

using ::test_support::ends_soon;
using ::test_support::is_running;

TEST(ProcessScopeWindows, AGrandchildThatTriesToBreakAwayLivesUntilTheScopeEnds) {
  auto home = std::get<TempDir>(TempDir::create());
  ProcessScope scope = std::get<ProcessScope>(ProcessScope::create(home.path()));
  // The grandchild holds the tool's outputs and would sleep a minute: the run ends once the
  // tool has, with what the tool wrote.
  const auto started = std::chrono::steady_clock::now();
  const ProcessExit exit = run_in(&scope, {"breakaway"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(exit.timed_out);
  EXPECT_EQ(exit.exit_code, 0);
  const std::string text = exit.out.to_string();
  EXPECT_NE(text.find(" refused\n"), std::string::npos) << text;
  const DWORD grandchild = static_cast<DWORD>(std::stoul(text));
  // It serves the scope's next run, and ends with the scope.
  EXPECT_TRUE(is_running(grandchild));
  EXPECT_EQ(run_in(&scope, {"exit", "4"}).exit_code, 4);
  EXPECT_TRUE(is_running(grandchild));
  scope.end();
  EXPECT_TRUE(ends_soon(grandchild));
}

TEST(ProcessScopeWindows, WithoutAScopeABreakawayGrandchildEndsWithItsRun) {
  const ProcessExit exit = run_in(nullptr, {"breakaway"});
  EXPECT_FALSE(exit.timed_out);
  const std::string text = exit.out.to_string();
  EXPECT_NE(text.find(" refused\n"), std::string::npos) << text;
  EXPECT_TRUE(ends_soon(static_cast<DWORD>(std::stoul(text))));
}

}  // namespace
}  // namespace platform
