// A sample suite that keeps its golden files with the runner: a tool that prints its home, its
// own path and the time is judged against tests/golden/sample through placeholders.
#include <string>
#include <variant>
#include <vector>

#include "platform/process.h"
#include "platform/temp_dir.h"
#include "runner/runner.h"

namespace {

struct ToolRun {
  platform::TempDir home;
  std::string out;
};

ToolRun run_whereabouts(const std::vector<std::string>& extra_args = {}) {
  auto created = platform::TempDir::create();
  if (auto* error = std::get_if<platform::SystemError>(&created)) runner::fail("no home: " + error->display());
  platform::TempDir home = std::move(std::get<platform::TempDir>(created));
  runner::golden_path_placeholder("HOME", home.path());
  runner::golden_path_placeholder("TOOL", WHEREABOUTS_PATH);
  platform::ProcessRequest request{WHEREABOUTS_PATH, {home.path()}, {}, std::chrono::seconds(60)};
  request.args.insert(request.args.end(), extra_args.begin(), extra_args.end());
  auto ran = platform::run_process(request);
  if (auto* error = std::get_if<platform::SystemError>(&ran)) runner::fail("whereabouts: " + error->display());
  const platform::ProcessExit& exit = std::get<platform::ProcessExit>(ran);
  RUNNER_ASSERT_EQ(exit.exit_code.value_or(-1), 0);
  return {std::move(home), exit.out.to_string()};
}

}  // namespace

// The home in every spelling, the tool's path, a time and lines that vary.
RUNNER_TEST(whereabouts_report) { RUNNER_ASSERT_GOLDEN("whereabouts.txt", run_whereabouts().out); }

// The same report with CR LF line ends, read as LF for this file only.
RUNNER_TEST(whereabouts_crlf) {
  RUNNER_ASSERT_GOLDEN("whereabouts_crlf.txt", run_whereabouts({"--crlf"}).out, {.crlf_as_lf = true});
}

// Bytes are compared as they are, whatever they hold.
RUNNER_TEST(fixed_bytes) {
  const std::vector<unsigned char> bytes{0x00, 0x5B, 0x2E, 0x2E, 0x5D, 0x0A, 0xFF};
  RUNNER_ASSERT_GOLDEN("fixed.bin", bytes);
}

// Checks that go on after a mismatch: one run shows, and proposes, every file that changed.
RUNNER_TEST(two_texts) {
  RUNNER_EXPECT_GOLDEN("texts/first.txt", std::string("first text\n"));
  RUNNER_EXPECT_GOLDEN("texts/second.txt", std::string("second text\n"));
}

int main(int argc, char** argv) { runner::runner_main(runner::registered_cases(), argc, argv); }
