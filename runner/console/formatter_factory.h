#pragma once

#include <memory>

#include "runner/console/terminal.h"
#include "runner/run/config.h"
#include "runner/run/report_formatter.h"

namespace runner {

/// The formatter for a listing: terse for terse, JSON for json, pretty for pretty and junit.
/// A listing is never coloured.
std::unique_ptr<ReportFormatter> make_listing_formatter(ReportFormat format, Terminal& out);

}  // namespace runner
