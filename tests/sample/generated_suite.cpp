// N trivially passing cases made at run time (SAMPLE_CASE_COUNT, default 200), for the terse
// report's line breaks and the runner's per-case overhead; with SAMPLE_CASE_FAIL=1 each fails
// instead, for the cost of a failing run's end.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "runner/run/case.h"
#include "runner/run/runner_main.h"

int main(int argc, char** argv) {
  const char* count_text = std::getenv("SAMPLE_CASE_COUNT");
  const std::size_t count = count_text != nullptr ? std::strtoul(count_text, nullptr, 10) : 200;
  const char* fail_text = std::getenv("SAMPLE_CASE_FAIL");
  const bool fail = fail_text != nullptr && std::string(fail_text) == "1";
  const runner::TestFunction passes = [] { return runner::CaseResult{}; };
  const runner::TestFunction fails = [] { return runner::CaseResult{"generated failure"}; };
  std::deque<std::string> names;  // stable addresses for the descriptors' views
  std::vector<runner::CaseDescriptor> descriptors(count);
  std::vector<const runner::CaseDescriptor*> registry;
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "case_%06zu", i);
    names.emplace_back(name);
    descriptors[i].name = names.back();
    descriptors[i].source_path = "tests/sample/generated_suite.cpp";
    descriptors[i].case_function = {runner::CaseFunction::Kind::test, fail ? fails : passes, nullptr};
    registry.push_back(&descriptors[i]);
  }
  runner::runner_main(registry, argc, argv);
  return 0;
}
