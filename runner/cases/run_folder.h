#pragma once

// Every sandbox home of one run of the suite lives in the run's folder in the temporary
// directory (`<suite>-<pid>-<random>`, the suite named by ToolSuite::name), which the run holds
// locked. A run begins by removing the folders of the same suite that killed runs left behind,
// and ends by removing its own.

#include <string>
#include <string_view>

#include "platform/system_error.h"
#include "runner/run/config.h"
#include "runner/run/source_location.h"

namespace runner::cases {

/// Removes the run folders of dead runs from the temporary directory; one that cannot be
/// removed is named on standard error.
void sweep_dead_runs();

/// The folder this run's sandbox homes go in, made on first use. A failure to make it raises
/// "unexpected error result: cannot make a folder in TMPDIR `DIR`: ..." at `where` (or "... in the
/// temporary directory `DIR`" when TMPDIR is not set), and the next call tries again.
std::string run_folder_path(runner::SourceLocation where);

/// Keeps a sandbox home that could not be removed, to be named after the report.
void record_unremoved_home(const std::string& path, const platform::SystemError& error);

/// The text naming where the temporary directory comes from: "TMPDIR `DIR`" or "the temporary
/// directory `DIR`".
std::string temporary_directory_text();

/// After the report: names each sandbox home that could not be removed ("warning: could not
/// remove the sandbox home `PATH`: ..."; see write_after_report), then removes the run folder
/// and names it the same way when that fails.
void finish_run_folder(const runner::RunnerConfig& config);

}  // namespace runner::cases
