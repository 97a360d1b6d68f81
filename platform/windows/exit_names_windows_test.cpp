#include "platform/exit_names.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The numbers of the POSIX layers whose shells report 128 + n: 1 to 64, named where they agree.
TEST(SignalsWindows, TheSignalRangeIsThatOfThePosixLayers) {
  for (const int signal : {1, 6, 11, 22, 34, 64}) EXPECT_TRUE(is_signal_number(signal)) << signal;
  for (const int number : {0, -1, 65, 127}) EXPECT_FALSE(is_signal_number(number)) << number;
  EXPECT_EQ(signal_name(11), "SIGSEGV");
  EXPECT_EQ(signal_name(6), std::nullopt);
}

}  // namespace
}  // namespace platform
