#pragma once

#include <string_view>

#include "runner/run/config.h"

namespace golden {

/// Writes the suite's own closing `text` after the runner's report: below the summary of the
/// console reports, or on standard error where the report is a JSON stream or an XML document
/// that the text would spoil.
void write_after_report(const runner::RunnerConfig& config, std::string_view text);

}  // namespace golden
