#include "runner/golden/golden_report.h"

#include "platform/directory_listing.h"
#include "platform/fd_io.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/used_files.h"

namespace golden {

std::string unused_files_lines(const std::vector<std::string>& paths, bool removed) {
  if (paths.empty()) return {};
  std::string text = "golden files no case used";
  text += removed ? ", removed: " : ": ";
  text += std::to_string(paths.size());
  text += '\n';
  for (const std::string& path : paths) {
    text += "  ";
    text += display_text(suite_relative(path));
    text += '\n';
  }
  return text;
}

void report_after_run(const runner::RunnerConfig& config, bool every_case_ran, bool all_passed) {
  if (!has_golden_suite()) return;
  report_golden_files_written(config);
  // A case that failed may have stopped before the checks of files it still needs.
  if (!every_case_ran || !all_passed) return;
  std::vector<std::string> unused = unused_golden_files(golden_suite().golden_dir);
  const bool remove = update_requested();
  std::vector<std::string> removed;
  std::string errors;
  if (remove) {
    for (std::string& path : unused) {
      if (auto error = platform::remove_file(path))
        errors += "warning: could not remove `" + display_text(path) + "`: " + error->display() + "\n";
      else
        removed.push_back(std::move(path));
    }
    unused.clear();
  }
  const bool console =
      config.format == runner::ReportFormat::pretty || config.format == runner::ReportFormat::terse;
  const std::string text = unused_files_lines(remove ? removed : unused, remove) + errors;
  if (!text.empty()) (void)platform::write_all(console ? platform::stdout_fd : platform::stderr_fd, text);
}

}  // namespace golden
