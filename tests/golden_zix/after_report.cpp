/*
 * Sends the closing text to standard output for the pretty and terse formats, otherwise to
 * standard error, and ignores a failed write.
 */
#include "tests/golden_zix/after_report.h"

#include "platform/fd_io.h"

namespace golden {

void write_after_report(const runner::RunnerConfig& config, std::string_view text) {
  const bool console =
      config.format == runner::ReportFormat::pretty || config.format == runner::ReportFormat::terse;
  (void)platform::write_all(console ? platform::stdout_fd : platform::stderr_fd, text);
}

}  // namespace golden
