#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runner/run/config.h"
#include "runner/run/run_hooks.h"

namespace runner::golden {

/// The lines naming golden files no case used: "golden files no case used: N", or with
/// `removal_proposed` "golden files no case used, removal proposed: N", then each path on a
/// line of its own. Empty when there are none.
std::string unused_files_lines(const std::vector<std::string>& paths, bool removal_proposed);

/// The closing lines of a suite with a golden directory, after its report: the count of files
/// written in update mode, then, after a run of every registered case in which every case
/// passed without expecting a failure (a should-panic case that passed failed somewhere, maybe
/// before some of its checks), the golden files no check used; update mode proposes their
/// removal (proposals.h). Written as write_after_report says. After a run of every registered
/// case, the proposals of cases that no longer exist are removed. Nothing for other suites.
void report_after_run(const runner::RunnerConfig& config, const runner::RunEnd& end);

}  // namespace runner::golden
