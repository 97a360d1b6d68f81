#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runner/run/config.h"
#include "runner/run/source_location.h"

namespace golden {

inline constexpr const char* update_variable = "GOLDEN_UPDATE";

/// Whether the exit-code and output checks write what the tool did into the golden files
/// instead of judging it: GOLDEN_UPDATE set to anything but the empty text or "0". Read afresh
/// on every call.
bool update_requested();

/// Makes the golden file at `path` hold `bytes`, creating it (and its directory) when missing,
/// and names it in the case's output. A failure to write raises "Failed to write {path}:
/// {error}" at `where`.
void write_golden_file(const std::string& path, std::string_view bytes, runner::SourceLocation where);

/// How many golden files this process has written.
std::size_t golden_files_written();

/// The line that follows the report in update mode: "golden files written: N", and for N > 0
/// a reminder to review them.
std::string files_written_line(std::size_t count);

/// Writes files_written_line after the runner's report when update mode is on: below the
/// summary of the console reports, or on standard error where the report is a JSON stream or
/// an XML document that the line would spoil.
void report_golden_files_written(const runner::RunnerConfig& config);

}  // namespace golden
