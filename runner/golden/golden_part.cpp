#include "runner/golden/golden_part.h"

#include <mutex>

#include "runner/golden/golden_report.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/placeholders.h"
#include "runner/golden/proposals.h"
#include "runner/run/failure.h"
#include "runner/run/run_hooks.h"

namespace runner::golden {

void attach_golden_part() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    runner::RunHooks hooks;
    // Update mode in CI would pass whatever the tool does, and proposals in the source tree
    // would overwrite it: both refused before any case.
    hooks.before_run = [] {
      refuse_update_in_ci();
      refuse_unsafe_pending_folder();
    };
    hooks.before_each_case = clear_case_placeholders;
    // Only a pass: a case that fails earlier than last time has not judged the files it
    // proposed then.
    hooks.after_each_passed_case = [] { forget_case_proposals(runner::current_thread_name()); };
    hooks.after_report = report_after_run;
    runner::add_run_hooks(std::move(hooks));
  });
}

}  // namespace runner::golden
