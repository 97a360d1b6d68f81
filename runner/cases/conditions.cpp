/*
 * Decides whether a case can run on this machine and words the reason when it cannot. skip_reason
 * goes through shell steps, `requires` and `unsupported` in that order and stops at the first
 * obstacle; first_failing applies the negation to what look_at finds out about the platform, the
 * search path or the environment.
 */
#include "runner/cases/conditions.h"

#include <string_view>

#include "platform/env.h"
#include "platform/process.h"

namespace runner::cases {
namespace {

#ifdef _WIN32
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

// Whether the condition (without its `!`) holds, and what says so either way.
struct Finding {
  bool holds = false;
  std::string because;
};

Finding look_at(std::string_view condition) {
  if (condition == "windows") return {on_windows, on_windows ? "this is Windows" : "this is not Windows"};
  if (condition == "posix") return {!on_windows, on_windows ? "this is not a POSIX system" : "this is a POSIX system"};
  if (condition.starts_with("exec:")) {
    const std::string program(condition.substr(5));
    const bool found = platform::found_on_search_path(program);
    return {found, found ? program + " is on the search path" : program + " was not found on the search path"};
  }
  // Whatever gets this far is taken as a four-character prefix and a variable's name, so the
  // condition's form must be settled beforehand.
  const std::string variable(condition.substr(4));
  const std::optional<std::string> value = platform::env_text(variable.c_str());
  if (!value) return {false, variable + " is not set"};
  if (value->empty()) return {false, variable + " is empty"};
  return {true, variable + " is set"};
}

std::optional<std::string> first_failing(std::string_view field, const std::string& condition, bool must_hold) {
  std::string_view text = condition;
  const bool negated = text.starts_with('!');
  if (negated) text.remove_prefix(1);
  const Finding finding = look_at(text);
  // On Linux, `!windows` is satisfied: under `requires` that gives no reason, under `unsupported`
  // it gives "unsupported !windows: this is not Windows".
  if ((finding.holds != negated) == must_hold) return std::nullopt;
  return std::string(field) + " " + condition + ": " + finding.because;
}

}  // namespace

std::optional<std::string> skip_reason(const CaseFile& file) {
  for (const CaseStep& step : file.steps)
    if (step.shell)
      if (auto reason = first_failing("requires", "exec:bash", true)) return reason;
  for (const Condition& condition : file.requires_all)
    if (auto reason = first_failing("requires", condition.text, true)) return reason;
  for (const Condition& condition : file.unsupported)
    if (auto reason = first_failing("unsupported", condition.text, false)) return reason;
  return std::nullopt;
}

}  // namespace runner::cases
