#pragma once

#include <memory>

#include "runner/console/terminal.h"
#include "runner/run/report_formatter.h"

namespace runner {

/// One JSON object per line; never coloured.
std::unique_ptr<ReportFormatter> make_json_formatter(Terminal& out);
/// A single-line JUnit XML document, written when the run ends; never coloured.
std::unique_ptr<ReportFormatter> make_junit_formatter(Terminal& out);

}  // namespace runner
