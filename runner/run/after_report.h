#pragma once

#include <string_view>

#include "runner/run/config.h"

namespace runner {

/// Writes closing `text` after the runner's report: below the summary of the console reports,
/// or on standard error where the report is a JSON stream or an XML document that the text
/// would spoil. Write errors are dropped: the report itself is complete.
void write_after_report(const RunnerConfig& config, std::string_view text);

}  // namespace runner
