#pragma once

#include <string>
#include <string_view>

#include "runner/run/source_location.h"

namespace runner {

/// Ends the running case as ignored with `reason`, reported in every format as a case marked
/// `ignore(reason)` is. Call it on the case's thread or on a thread the case started; there it
/// ends that thread only, and the case is ignored when it ends. A failure anywhere in the case
/// wins over a skip, so a skip never hides one. What the case printed is not shown. Called
/// while another exception unwinds (from a destructor), it ends the process as such a failure
/// does, with `where` in its report.
[[noreturn]] void skip(std::string reason, SourceLocation where = SourceLocation::current());

/// The exception that carries a skip to the case boundary. Like Failure it does not derive
/// from std::exception, so a case's own `catch (const std::exception&)` cannot swallow it.
class Skip {
 public:
  explicit Skip(std::string reason) : reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

/// What a skip that reached no case says, where it is reported as a failure.
std::string skip_outside_a_case(std::string_view reason);

/// A view of `reason` that stays valid until the process ends, for the descriptor copies of
/// skipped cases, whose ignore message is a view like the registry's.
std::string_view keep_skip_reason(std::string reason);

}  // namespace runner
