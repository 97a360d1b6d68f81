/*
 * Constructs the JSON and JUnit formatters behind the ReportFormatter interface, so callers need
 * not include the headers of the concrete classes.
 */
#include "runner/formatters/formatters.h"

#include "runner/formatters/json_formatter.h"
#include "runner/formatters/junit_formatter.h"

namespace runner {

std::unique_ptr<ReportFormatter> make_json_formatter(Terminal& out) {
  return std::make_unique<JsonFormatter>(out);
}

std::unique_ptr<ReportFormatter> make_junit_formatter(Terminal& out) {
  return std::make_unique<JunitFormatter>(out);
}

}  // namespace runner
