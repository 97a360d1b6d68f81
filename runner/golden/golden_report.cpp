#include "runner/golden/golden_report.h"

#include "platform/directory_listing.h"
#include "platform/files.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/proposals.h"
#include "runner/golden/used_files.h"
#include "runner/run/after_report.h"

namespace runner::golden {

std::string unused_files_lines(const std::vector<std::string>& paths, bool removal_proposed) {
  if (paths.empty()) return {};
  std::string text = "golden files no case used";
  text += removal_proposed ? ", removal proposed: " : ": ";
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
  if (end.every_case_ran) forget_proposals_except(end.registered_cases);
  // A case that failed may have stopped before the checks of files it still needs.
  if (!end.every_case_ran || !end.all_passed) return;
  std::vector<std::string> unused = unused_golden_files(golden_suite().golden_dir);
  // Update mode proposes the removal of an unused file rather than removing it: one that git
  // does not hold yet would be lost. `golden-review accept` carries the removal out.
  const std::optional<ProposalStore> store = update_requested() ? proposal_store() : std::nullopt;
  std::vector<std::string> proposed;
  std::string errors;
  if (store) {
    for (std::string& path : unused) {
      const ProposalResult written = store->propose_removal(path);
      if (const auto* error = std::get_if<ProposalError>(&written))
        errors += "warning: no proposal to remove `" + display_text(path) + "`: " + error->message + "\n";
      else
        proposed.push_back(std::move(path));
    }
    unused.clear();
  }
  const std::string text = unused_files_lines(store ? proposed : unused, store.has_value()) + errors;
  if (!text.empty()) runner::write_after_report(config, text);
}

}  // namespace runner::golden
