#pragma once

// RUNNER_CONTEXT(parts...): a line attached to every failure recorded on this thread while it
// lives, below the failure's message, in every report format. The parts are streamed together
// as operator<< writes them: RUNNER_CONTEXT("round ", i) reads "round 3". Contexts nest, the
// outer one first:
//
//   for (int round = 0; round < 5; ++round) {
//     RUNNER_CONTEXT("round ", round);
//     RUNNER_EXPECT_EQ(step(round), round + 1);   // "...\n  context: round 3"
//   }

#include <sstream>
#include <string>

namespace runner {

/// Holds one context line for as long as it lives, on the thread that made it.
class ScopedContext {
 public:
  template <class... Parts>
  explicit ScopedContext(const Parts&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    push(std::move(line).str());
  }
  ~ScopedContext();
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;

 private:
  static void push(std::string line);
};

/// The calling thread's live context lines, each as "\n  context: <line>", outer first; empty
/// when there are none. Failure reports end their message with it.
std::string current_context_lines();

}  // namespace runner

#define RUNNER_DETAIL_CONTEXT_NAME(counter) RUNNER_DETAIL_CONTEXT_NAME_(counter)
#define RUNNER_DETAIL_CONTEXT_NAME_(counter) runner_context_##counter
#define RUNNER_CONTEXT(...) \
  const ::runner::ScopedContext RUNNER_DETAIL_CONTEXT_NAME(__COUNTER__) { __VA_ARGS__ }
