/*
 * Words the failures of exception checks and describes the exception in flight. The header's
 * macros call thrown_now in their catch (...) blocks and build the failure text after the block
 * has ended.
 */
#include "runner/check/exception_checks.h"

#include <cxxabi.h>

#include <exception>

#include "runner/run/skip.h"

namespace runner::detail {

std::string exception_check_failure_text(std::string_view check, std::string_view statement,
                                         std::optional<std::string_view> message, std::string_view thrown) {
  std::string text = "assertion `";
  text += check;
  text += "` failed: ";
  text += described_check(statement, message);
  text += "\n  thrown: ";
  text += thrown;
  return text;
}

std::string throws_with_text(std::string_view type, std::string_view text) {
  std::string check = "throws ";
  check += type;
  check += " with what() containing ";
  append_quoted_text(check, text);
  return check;
}

std::string thrown_exception_text(std::string_view type, const char* what) {
  std::string text(type);
  text += ": ";
  append_quoted_text(text, what);
  return text;
}

// Rethrows to learn the type, so calling it with no exception being handled ends in
// std::terminate. The first matching clause wins, so the pass-through types must stay above the
// general ones.
std::string thrown_now() {
  try {
    throw;
  } catch (const Failure&) {
    throw;
  } catch (const Skip&) {
    throw;
  } catch (const abi::__forced_unwind&) {
    throw;  // a thread being cancelled must go on unwinding
  } catch (const std::exception& error) {
    return thrown_exception_text(current_exception_type_name(), error.what());
  } catch (...) {
    // Other types offer no what(), so the name stands alone.
    return current_exception_type_name();
  }
}

}  // namespace runner::detail
