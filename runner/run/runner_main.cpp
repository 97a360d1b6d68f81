#include "runner/run/runner_main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fd_io.h"
#include "platform/files.h"
#include "platform/live_resources.h"
#include "platform/termination.h"
#include "runner/cli/parse_command_line.h"
#include "runner/console/console_run.h"
#include "runner/run/bazel_protocol.h"
#include "runner/run/capture.h"
#include "runner/run/failure.h"
#include "runner/run/register.h"
#include "runner/run/report_gate.h"
#include "runner/run/run_hooks.h"
#include "runner/selection/selection.h"

namespace runner {
namespace {

constexpr int failure_status = 101;

// Ends the tools that are still running and removes the sandbox homes that are still there:
// whatever way the process ends, it leaves nothing behind.
void end_live_resources() {
  for (const platform::UnremovedDirectory& left : platform::cleanup_live_resources())
    (void)platform::write_all(platform::stderr_fd, "warning: could not remove `" + left.path +
                                                       "`: " + left.error.describe() + "\n");
}

// A termination request stops the report first, so that no case that the clean-up ends is
// reported as failed.
void end_on_request() {
  close_report_gate();
  end_live_resources();
}

// With --list, a copy of the terse listing for a discovery script, apart from standard output,
// which a suite's main may also write to (a banner).
constexpr const char* listing_file_variable = "GOLDEN_LISTING_FILE";

std::optional<platform::SystemError> write_listing_file(const std::string& path, const RunnerConfig& config,
                                                        Registry registry) {
  std::string listing;
  for (const CaseDescriptor& desc : select_cases(config, registry)) {
    listing += desc.name;
    listing += desc.is_benchmark() ? ": benchmark\n" : ": test\n";
  }
  return platform::write_whole_file(path, listing);
}

// Workers abandoned by --fail-fast or an I/O error may still run: leave without running static
// destructors under them.
[[noreturn]] void exit_process(int status) {
  end_live_resources();
  std::fflush(nullptr);
  std::_Exit(status);
}

[[noreturn]] void exit_with_error(std::string_view line) {
  (void)platform::write_all(platform::stderr_fd, "error: " + std::string(line) + "\n");
  exit_process(failure_status);
}

void run(Registry registry, int argc, char** argv, const RunnerTuning& tuning) {
  std::vector<std::string> args(argv, argv + argc);
  CommandLineResult parsed = parse_command_line(args);
  if (auto* help = std::get_if<HelpShown>(&parsed)) {
    if (!help->written)
      exit_with_error("io error when writing the help text: " + help->written.error().describe());
    return;
  }
  if (auto* error = std::get_if<CommandLineError>(&parsed)) exit_with_error(error->message);
  RunnerConfig config = std::move(std::get<RunnerConfig>(parsed));
  // Two cases of one name could neither be told apart in a report nor selected alone.
  if (const std::string duplicate = duplicate_case_names(registry); !duplicate.empty()) exit_with_error(duplicate);
  config.long_running_notice = tuning.long_running_notice;

  if (config.list) {
    if (IoStatus listed = list_cases(config, registry); !listed)
      exit_with_error("io error when listing tests: " + listed.error().describe());
    if (const auto path = platform::env_text(listing_file_variable)) {
      if (const auto error = write_listing_file(*path, config, registry))
        exit_with_error("io error when writing the listing to `" + *path + "`: " + error->describe());
    }
    return;
  }

  auto launcher = read_bazel_protocol();
  if (auto* error = std::get_if<BazelProtocolError>(&launcher)) exit_with_error(error->message);
  const BazelProtocol& protocol = std::get<BazelProtocol>(launcher);
  config.shard = protocol.shard;
  config.junit_copy_path = protocol.xml_output_file;
  if (IoStatus begun = begin_protocol_run(protocol); !begun) exit_with_error(begun.error().describe());
  // The suite's own hooks come after those of the parts it uses.
  add_run_hooks(tuning);
  run_before_run_hooks();

  // The standard streams go through the runner from here on: into a case's own buffer while
  // capture is on, else straight to the descriptor, so that what a case prints keeps its place
  // among the report's lines instead of waiting in a stream buffer. An uncatchable failure
  // first flushes the failing case's buffer to standard output.
  install_stream_capture();
  const std::terminate_handler previous = std::get_terminate();
  install_terminate_handler();
  RunTally tally;
  IoResult<bool> result = console_run(config, registry, &tally);
  std::set_terminate(previous);

  if (!result) exit_with_error("io error when writing the test report: " + result.error().describe());

  RunEnd end;
  end.every_case_ran = !config.shard && tally.filtered_out == 0 && tally.ignored == 0 &&
                       tally.selected == registry.size() && tally.finished == tally.selected;
  end.all_passed = result.value() && tally.passed_by_failing == 0;
  for (const CaseDescriptor* desc : registry) end.registered_cases.emplace_back(desc->name);
  run_after_report_hooks(config, end);
  // The report is complete: from here on the run did not end prematurely.
  if (IoStatus ended = end_protocol_run(protocol); !ended) exit_with_error(ended.error().describe());
  if (!result.value()) exit_process(failure_status);
}

}  // namespace

void runner_main(Registry registry, int argc, char** argv, const RunnerTuning& tuning) {
  // Before any other thread exists, so that every thread inherits the blocked termination
  // signals and only the watch thread receives them.
  (void)platform::watch_termination_requests(end_on_request);
  platform::ignore_broken_pipe();
  set_current_thread_name("main");
  note_runner_started();
  try {
    run(registry, argc, argv, tuning);
  } catch (const Failure&) {
    // The runner stopped itself (a malformed variable, no thread); the report is written.
    exit_process(failure_status);
  }
  std::fflush(nullptr);
}

}  // namespace runner
