/*
 * Sends the text to standard output for the pretty and terse formats, and to standard error for
 * any other.
 */
#include "runner/run/after_report.h"

#include "platform/fd_io.h"

namespace runner {

void write_after_report(const RunnerConfig& config, std::string_view text) {
  const bool console = config.format == ReportFormat::pretty || config.format == ReportFormat::terse;
  (void)platform::write_all(console ? platform::stdout_fd : platform::stderr_fd, text);
}

}  // namespace runner
