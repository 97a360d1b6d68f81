#pragma once

// For the checks' own tests: the failure a body raised, if any.

#include <optional>
#include <string>

#include "runner/run/failure.h"
#include "runner/run/source_location.h"

namespace runner::testing {

struct Raised {
  std::string message;
  SourceLocation where;
};

template <class Body>
std::optional<Raised> raised_by(Body body) {
  try {
    body();
  } catch (const Failure& failure) {
    return Raised{failure.payload().message(), failure.where()};
  }
  return std::nullopt;
}

/// Only the message of the failure a body raised, if any.
template <class Body>
std::optional<std::string> message_raised_by(Body body) {
  auto raised = raised_by(body);
  if (!raised) return std::nullopt;
  return std::move(raised->message);
}

}  // namespace runner::testing
