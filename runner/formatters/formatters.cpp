// Placeholder until the machine-readable formats land.
#include "runner/formatters/formatters.h"

namespace runner {

std::unique_ptr<ReportFormatter> make_json_formatter(Terminal&) { return nullptr; }
std::unique_ptr<ReportFormatter> make_junit_formatter(Terminal&) { return nullptr; }

}  // namespace runner
