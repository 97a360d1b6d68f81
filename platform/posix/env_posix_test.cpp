#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/env.h"

namespace platform {
namespace {

constexpr const char* probe = "GOLDEN_ENV_PATH_PROBE";

// A path is bytes here: a value that is not UTF-8 names a path as well as one that is.
TEST(ReadEnvPath, EveryValueIsAPathAsItsBytesStand) {
  const char* values[] = {"/opt/zix", "", "/odd/\xff\xfe/zix", "relative/zix"};
  for (const char* value : values) {
    ASSERT_EQ(::setenv(probe, value, 1), 0);
    const EnvPath read = read_env_path(probe);
    EXPECT_EQ(read.state, EnvPath::State::path) << value;
    EXPECT_EQ(read.path, value);
  }
  ASSERT_EQ(::unsetenv(probe), 0);
  EXPECT_EQ(read_env_path(probe).state, EnvPath::State::absent);
}

}  // namespace
}  // namespace platform
