#include "runner/run/skip.h"

#include <exception>
#include <forward_list>
#include <mutex>

#include "runner/run/failure.h"

namespace runner {

void skip(std::string reason, SourceLocation where) {
  // Another exception is unwinding (skip called from a destructor): a second one cannot be
  // thrown, so this ends the process with a report, as a failure raised there does.
  if (std::uncaught_exceptions() > 0) fail("runner::skip while an exception unwinds: " + reason, where);
  throw Skip(std::move(reason));
}

std::string skip_outside_a_case(std::string_view reason) {
  std::string text = "runner::skip outside a case: ";
  text += reason;
  return text;
}

std::string_view keep_skip_reason(std::string reason) {
  // Only skipped cases add here, one reason each, so the list stays as small as the run.
  static std::mutex mutex;
  static std::forward_list<std::string> reasons;
  std::lock_guard lock(mutex);
  return reasons.emplace_front(std::move(reason));
}

}  // namespace runner
