/*
 * Checks signal naming and the range of valid signal numbers, which is wider than the set of named
 * ones.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/exit_names.h"

namespace platform {
namespace {

TEST(SignalName, NamesTheSignalsThatEndProcesses) {
  const struct {
    int signal;
    const char* name;
  } known[] = {{SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"}, {SIGSEGV, "SIGSEGV"},
               {SIGABRT, "SIGABRT"}, {SIGINT, "SIGINT"},   {SIGPIPE, "SIGPIPE"}};
  for (const auto& k : known) EXPECT_EQ(signal_name(k.signal), k.name) << k.signal;
}

TEST(SignalName, KnowsNoNameForNumbersThatAreNoSignal) {
  EXPECT_EQ(signal_name(0), std::nullopt);
  EXPECT_EQ(signal_name(-1), std::nullopt);
  EXPECT_EQ(signal_name(1000), std::nullopt);
}

// Every signal counts, real-time ones included, though only some have names.
TEST(IsSignalNumber, CoversOneToTheLastRealTimeSignal) {
  // SIGRTMIN and SIGRTMAX may be run-time calls in the C library, so they are asked for here, not
  // written as numbers.
  for (const int signal : {1, SIGSEGV, SIGKILL, SIGRTMIN, SIGRTMAX})
    EXPECT_TRUE(is_signal_number(signal)) << signal;
  // Where SIGRTMAX is 64, this tries 65, the first number past the range.
  for (const int number : {0, -1, SIGRTMAX + 1, 127}) EXPECT_FALSE(is_signal_number(number)) << number;
}

}  // namespace
}  // namespace platform
