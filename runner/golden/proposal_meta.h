#pragma once

// The record beside each proposed golden file: one JSON line in `<file>.meta`, naming what the
// proposal is for, so that a review can judge it without the suite that made it.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace runner::golden {

/// What accepting a proposal does to its golden file.
enum class ProposalAction { create, change, remove };

/// The action's name in a meta line: "create", "change" or "delete".
std::string_view action_name(ProposalAction action);
std::optional<ProposalAction> action_named(std::string_view name);

/// The digest recorded for a golden file that did not exist when the proposal was made.
inline constexpr std::string_view absent_golden_file = "absent";

struct ProposalMeta {
  std::string case_name;  ///< the case that proposed it, as the suite registers it; empty for a
                          ///< deletion of a file that no case used
  std::string golden;     ///< the golden file, relative to the project, `/` between components
  ProposalAction action = ProposalAction::change;
  std::string golden_sha256;  ///< of the golden file the proposal was made against, or "absent"
  std::string platform;       ///< the system the suite ran on ("linux", "windows", ...)
  std::string suite;          ///< the suite executable's name
  friend bool operator==(const ProposalMeta&, const ProposalMeta&) = default;
};

/// The meta line: a JSON object with the keys case, golden, action, sha256, platform and suite
/// in that order, and a line feed.
std::string meta_line(const ProposalMeta& meta);

/// Reads a meta line back. A JSON object of string values is accepted with its keys in any
/// order, unknown keys passed over and a line feed after it; anything else (another JSON value,
/// a key missing or given twice, an unknown action, a digest that is neither 64 lowercase
/// hexadecimal digits nor "absent", a golden path that is empty, absolute or leaves the project)
/// is refused with a message saying what is wrong.
std::variant<ProposalMeta, std::string> parse_meta_line(std::string_view text);

/// Whether a relative golden path stays inside the project: not empty, not absolute (no leading
/// `/` or `\`, no drive), no empty, `.` or `..` component, no backslash, no NUL.
bool stays_inside_project(std::string_view relative);

}  // namespace runner::golden
