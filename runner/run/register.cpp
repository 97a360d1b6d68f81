/*
 * Keeps the executable's cases as one list of descriptor pointers, filled from two sides: static
 * objects made by marks, which hold their own descriptor, and rows passed at run time, which are
 * moved into storage kept here. Readers get a sorted copy, and the duplicate check relies on that
 * order. Registration takes no lock, so it has to be over before another thread uses the list.
 */
#include "runner/run/register.h"

#include <algorithm>
#include <deque>

namespace runner {
namespace {

std::vector<const CaseDescriptor*>& registrations() {
  // Built on first use, so marks can register during static initialisation whatever order the
  // sources are initialised in.
  static std::vector<const CaseDescriptor*> all;
  return all;
}

// A case registered at run time, owning what its descriptor views. It never moves: the
// descriptor's views point into it and its function's context is its address.
struct OwnedCase {
  explicit OwnedCase(CaseRow from) : row(std::move(from)) {
    descriptor.name = row.name;
    descriptor.ignore = row.ignore;
    if (row.ignore_message) descriptor.ignore_message = *row.ignore_message;
    descriptor.source_path = row.source_path;
    descriptor.start_line = row.position.start_line;
    descriptor.start_col = row.position.start_col;
    descriptor.end_line = row.position.end_line;
    descriptor.end_col = row.position.end_col;
    descriptor.case_kind = row.case_kind;
    descriptor.should_panic = row.should_panic;
    descriptor.serial = row.serial;
    descriptor.case_function.kind = CaseFunction::Kind::test;
    descriptor.case_function.test_in_context = &run;
    descriptor.case_function.context = this;
  }
  OwnedCase(const OwnedCase&) = delete;
  OwnedCase& operator=(const OwnedCase&) = delete;

  static CaseResult run(const void* context) {
    static_cast<const OwnedCase*>(context)->row.body();
    return std::nullopt;
  }

  CaseRow row;
  CaseDescriptor descriptor;
};

std::deque<OwnedCase>& owned_cases() {
  // A deque, since emplace_back leaves existing elements in place; a vector could relocate them
  // and break the pointers held in registrations().
  static std::deque<OwnedCase> all;
  return all;
}

std::string position_text(const CaseDescriptor& desc) {
  return std::string(desc.source_path) + ":" + std::to_string(desc.start_line) + ":" +
         std::to_string(desc.start_col);
}

}  // namespace

void register_cases(std::vector<CaseRow> rows) {
  for (CaseRow& row : rows) registrations().push_back(&owned_cases().emplace_back(std::move(row)).descriptor);
}

std::string duplicate_case_names(Registry registry) {
  // Comparing neighbours is enough because equal names are adjacent in a sorted registry. Names a,
  // b, b stop at i = 2; an empty registry never enters the loop.
  for (std::size_t i = 1; i < registry.size(); ++i)
    if (registry[i - 1]->name == registry[i]->name)
      return "two cases are named `" + std::string(registry[i]->name) + "`: " + position_text(*registry[i - 1]) +
             " and " + position_text(*registry[i]);
  return {};
}

std::vector<const CaseDescriptor*> registered_cases() {
  std::vector<const CaseDescriptor*> sorted = registrations();
  // Stable, so equal names keep their registration order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CaseDescriptor* a, const CaseDescriptor* b) { return a->name < b->name; });
  return sorted;
}

namespace detail {

Registration::Registration(std::string_view name, std::string_view source_path,
                           SourcePosition position, CaseFunction function,
                           const attributes::CaseAttributes& marks) {
  // A name given by a mark replaces the function's own.
  descriptor_.name = marks.name.value_or(name);
  descriptor_.ignore = marks.ignore;
  descriptor_.ignore_message = marks.ignore_message;
  descriptor_.should_panic = marks.should_panic;
  descriptor_.source_path = source_path;
  descriptor_.start_line = position.start_line;
  descriptor_.start_col = position.start_col;
  descriptor_.end_line = position.end_line;
  descriptor_.end_col = position.end_col;
  descriptor_.build_fails = marks.build_fails;
  descriptor_.build_only = marks.build_only;
  descriptor_.case_kind = marks.case_kind;
  descriptor_.serial = marks.serial;
  descriptor_.case_function = function;
  // The list holds this member's address, so the object must stay in place for as long as the list
  // is read.
  registrations().push_back(&descriptor_);
}

}  // namespace detail
}  // namespace runner
