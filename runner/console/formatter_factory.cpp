/*
 * Picks the listing formatter from the report format; JSON comes from make_json_formatter and the
 * other two are constructed directly.
 */
#include "runner/console/formatter_factory.h"

#include "runner/console/console_formatter.h"
#include "runner/formatters/formatters.h"

namespace runner {

std::unique_ptr<ReportFormatter> make_listing_formatter(ReportFormat format, Terminal& out) {
  switch (format) {
    case ReportFormat::terse: return std::make_unique<TerseFormatter>(out, false, 0, false);
    case ReportFormat::json: return make_json_formatter(out);
    case ReportFormat::pretty:
    case ReportFormat::junit: break;
  }
  // Pretty and junit both leave the switch through break and end up here.
  return std::make_unique<PrettyFormatter>(out, false, 0, false, std::nullopt);
}

}  // namespace runner
