#include "runner/golden/golden_update.h"

#include <gtest/gtest.h>

#include "tests/golden_zix/test_support.h"

namespace golden {
namespace {

using testing::ScopedEnv;

TEST(UpdateRequested, AnyValueButNothingOrZero) {
  const struct {
    std::optional<std::string> value;
    bool on;
  } table[] = {
      {std::nullopt, false}, {"", false},  {"0", false}, {"1", true},    {"yes", true},
      {"false", true},       {"00", true}, {" 0", true}, {"\xff", true},
  };
  for (const auto& row : table) {
    ScopedEnv update(update_variable, row.value);
    EXPECT_EQ(update_requested(), row.on) << (row.value ? "[" + *row.value + "]" : "unset");
  }
}

TEST(FilesWrittenLine, CountsAndAsksForAReviewWhenThereIsSomethingToReview) {
  EXPECT_EQ(files_written_line(0), "golden files written: 0\n");
  EXPECT_EQ(files_written_line(1), "golden files written: 1 (review them with git diff)\n");
  EXPECT_EQ(files_written_line(12), "golden files written: 12 (review them with git diff)\n");
}

}  // namespace
}  // namespace golden
