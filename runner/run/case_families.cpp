/*
 * Turns the members of a case family into registered cases and runs a fixture's suite set-up once.
 * At registration, value texts or type names become case names, and each member becomes a row
 * carrying the family's marks. Later, when a fixture case runs, SuiteSetUp lets the first one do
 * the set-up and queues the tear-down as a run hook.
 */
#include "runner/run/case_families.h"

#include <set>
#include <utility>

#include "runner/run/run_hooks.h"

namespace runner::detail {
namespace {

// Searching resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A value's text that can stand in a case name: short, and nothing a filter or a shell would
// have to quote. A text value loses its quotes when what they hold is plain.
std::optional<std::string> plain_suffix(std::string text) {
  constexpr std::size_t longest = 32;
  // The size check keeps a lone quote from counting as both ends. The length limit below applies
  // to what is left, so 32 characters inside quotes still fit.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  if (text.empty() || text.size() > longest) return std::nullopt;
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '.' || c == '+' || c == '-';
    if (!plain) return std::nullopt;
  }
  return text;
}

}  // namespace

void SuiteSetUp::enter(const std::string& fixture, void (*set_up)(), void (*tear_down)()) {
  // Held while set_up runs, so that cases on other threads wait here and then see its outcome.
  const std::lock_guard lock(mutex_);
  if (entered_) {
    if (failure_) fail("set_up_suite of " + fixture + " failed: " + *failure_);
    return;
  }
  // Set before the call, so that a set-up that throws is not tried again by the next case.
  entered_ = true;
  try {
    set_up();
  } catch (const Failure& failure) {
    failure_ = std::string(failure.payload().display_text());
    throw;
  } catch (...) {
    failure_ = describe_exception(std::current_exception());
    throw;
  }
  // After the last case of the run, on the main thread; a failure there fails the run.
  RunHooks hooks;
  // Reached only when set_up succeeded: after a failed one no tear-down is queued.
  hooks.after_report = [tear_down](const RunnerConfig&, const RunEnd&) { tear_down(); };
  add_run_hooks(std::move(hooks));
}

std::string readable_type_name(const std::type_info& type) {
  std::string name = demangle_type_name(type.name());
  // Must come first: the string pattern below matches only once the inline namespace is gone, as
  // in std::__cxx11::basic_string<...>, then std::basic_string<...>, then std::string.
  replace_all(name, "std::__cxx11::", "std::");
  replace_all(name, "std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string");
  replace_all(name, "std::basic_string_view<char, std::char_traits<char> >", "std::string_view");
  return name;
}

// The marks' own name is not applied here, as callers have already built it into the member names.
// The result is constantly true and lets a static initialiser do the registering.
bool register_family(std::vector<FamilyMember> members, std::string_view source_path, SourcePosition position,
                     const attributes::CaseAttributes& marks) {
  std::vector<CaseRow> rows;
  for (FamilyMember& member : members) {
    CaseRow row(std::move(member.name), std::move(member.body), std::string(source_path), position);
    row.case_kind = marks.case_kind;
    row.ignore = marks.ignore;
    if (marks.ignore_message) row.ignore_message = std::string(*marks.ignore_message);
    row.should_panic = marks.should_panic;
    row.serial = marks.serial;
    rows.push_back(std::move(row));
  }
  register_cases(std::move(rows));
  return true;
}

// Returns one name per value in the same order, which callers index by. Values 3 and 5 give name/3
// and name/5, but 3 and 3 give name/0 and name/1.
std::vector<std::string> value_case_names(std::string_view name, const std::vector<std::string>& value_texts) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  bool plain = true;
  for (const std::string& text : value_texts) {
    const std::optional<std::string> suffix = plain_suffix(text);
    if (!suffix || !seen.insert(*suffix).second) {
      plain = false;
      break;
    }
    names.push_back(std::string(name) + "/" + *suffix);
  }
  if (plain) return names;
  // Drops the names made before the unsuitable value, so a family never mixes values and indices.
  names.clear();
  for (std::size_t i = 0; i < value_texts.size(); ++i) names.push_back(std::string(name) + "/" + std::to_string(i));
  return names;
}

}  // namespace runner::detail
