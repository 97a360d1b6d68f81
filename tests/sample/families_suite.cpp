// Cases that share code: fixtures (set-up and tear-down by constructor, destructor and
// tear_down(), once-per-run set_up_suite/tear_down_suite), cases over values and over types,
// and names built by a macro in named, anonymous and nested namespaces, a context in a loop,
// serial cases among parallel ones, and a main that prints a banner. Some fail on purpose.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "runner/runner.h"

// A suite's own macro that builds case names.
#define SHAPE_CASE(shape, sides) \
  RUNNER_TEST(shape##_has_##sides##_sides) { RUNNER_ASSERT_EQ(sides % 2, 1, #shape " has an odd count"); }

namespace shapes {
SHAPE_CASE(triangle, 3)
}  // namespace shapes

namespace {
SHAPE_CASE(square, 4)
}  // namespace

namespace outer::inner {
RUNNER_TEST(nested_namespace_case) { RUNNER_ASSERT(true); }
}  // namespace outer::inner

struct Ledger {
  Ledger() { entries.push_back("opened"); }
  ~Ledger() { RUNNER_ASSERT_EQ(open_entries, 0, "the ledger is balanced"); }
  static void set_up_suite() { ++suite_set_ups; }
  static void tear_down_suite() { std::printf("tear_down_suite of Ledger after %d set-up\n", suite_set_ups); }

  std::vector<std::string> entries;
  int open_entries = 0;
  static inline int suite_set_ups = 0;
};

RUNNER_TEST_F(Ledger, ledger_starts_opened) {
  RUNNER_ASSERT_EQ(entries.size(), 1u);
  RUNNER_ASSERT_EQ(suite_set_ups, 1);
}

RUNNER_TEST_F(Ledger, ledger_left_unbalanced) { open_entries = 2; }

struct Socket {
  void tear_down() { RUNNER_ASSERT(closed, "tear_down finds the socket closed"); }
  bool closed = false;
};

RUNNER_TEST_F(Socket, socket_closed_by_the_case) { closed = true; }

RUNNER_TEST_F(Socket, socket_left_open) {}

RUNNER_TEST_P(odd_primes, {2, 3, 5}) { RUNNER_ASSERT_EQ(param() % 2, 1, "an odd prime"); }

RUNNER_TEST_P(greetings, std::vector<std::string>{"hello", "good day"}) { RUNNER_ASSERT(!param().empty()); }

RUNNER_TEST_T(int_sized, runner::types<int, std::string>) { RUNNER_ASSERT_EQ(sizeof(CaseType), sizeof(int)); }

// Cases that count themselves in flight: a serial one never finds another beside it.
std::atomic<int> cases_in_flight{0};
struct InFlight {
  InFlight() {
    ++cases_in_flight;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ~InFlight() { --cases_in_flight; }
};

RUNNER_TEST_P(shares_state, {1, 2, 3}, serial) {
  const InFlight here;
  RUNNER_ASSERT_EQ(cases_in_flight.load(), 1, "nothing runs beside a serial case");
}

RUNNER_TEST_P(runs_beside_others, {1, 2, 3, 4, 5, 6}) { const InFlight here; }

// A context in a loop names the round of each failure.
RUNNER_TEST(rounds_with_context) {
  RUNNER_CONTEXT("the rounds of ", "a ledger");
  for (int round = 0; round < 4; ++round) {
    RUNNER_CONTEXT("round ", round);
    RUNNER_EXPECT_NE(round % 3, 2, "no round leaves a remainder of 2");
  }
  RUNNER_ASSERT(true);
}

int main(int argc, char** argv) {
  // A chatty main: discovery must not read this as a case.
  std::printf("families suite: a banner that main prints first\n");
  std::fflush(stdout);
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
