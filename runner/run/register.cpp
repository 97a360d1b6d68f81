#include "runner/run/register.h"

#include <algorithm>

namespace runner {
namespace {

std::vector<const CaseDescriptor*>& registrations() {
  static std::vector<const CaseDescriptor*> all;
  return all;
}

}  // namespace

std::vector<const CaseDescriptor*> registered_cases() {
  std::vector<const CaseDescriptor*> sorted = registrations();
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const CaseDescriptor* a, const CaseDescriptor* b) { return a->name < b->name; });
  return sorted;
}

namespace detail {

Registration::Registration(std::string_view name, std::string_view source_path,
                           SourcePosition position, CaseFunction function,
                           const attributes::CaseAttributes& marks) {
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
  descriptor_.case_function = function;
  registrations().push_back(&descriptor_);
}

}  // namespace detail
}  // namespace runner
