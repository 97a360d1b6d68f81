#include "runner/golden/golden_report.h"

#include "platform/directory_listing.h"
#include "platform/files.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/used_files.h"
#include "runner/run/after_report.h"

namespace runner::golden {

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

void report_after_run(const runner::RunnerConfig& config, const runner::RunEnd& end) {
  if (!has_golden_suite()) return;
  report_golden_files_written(config);
  // A case that failed may have stopped before the checks of files it still needs.
  if (!end.every_case_ran || !end.all_passed) return;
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
  const std::string text = unused_files_lines(remove ? removed : unused, remove) + errors;
  if (!text.empty()) runner::write_after_report(config, text);
}

}  // namespace runner::golden
