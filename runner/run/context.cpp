/*
 * Keeps a stack of context lines for each thread: a guard pushes its line when built and pops the
 * newest when destroyed, so guards must end in reverse order of their creation.
 */
#include "runner/run/context.h"

#include <vector>

#include "platform/thread_local_object.h"

namespace runner {
namespace {

std::vector<std::string>& context_lines() {
  return platform::thread_local_object([] { return std::vector<std::string>(); });
}

}  // namespace

void ScopedContext::push(std::string line) { context_lines().push_back(std::move(line)); }

ScopedContext::~ScopedContext() { context_lines().pop_back(); }

std::string current_context_lines() {
  std::string text;
  for (const std::string& line : context_lines()) {
    text += "\n  context: ";
    text += line;
  }
  return text;
}

}  // namespace runner
