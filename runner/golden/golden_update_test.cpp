/*
 * Pins how environment values map to modes, refusals and proposals, and the wording of the closing
 * line. Most tests walk a table: a row puts its values into the environment through ScopedEnv,
 * calls the function and compares the result. This works within one process because the functions
 * read the environment afresh on each call instead of caching it.
 */
#include "runner/golden/golden_update.h"

#include <gtest/gtest.h>

#include "tests/support/case_checks.h"

namespace runner::golden {
namespace {

using ::golden::testing::ScopedEnv;

TEST(SwitchedOn, AnyValueButNothingZeroFalseNoOrOffInAnyLetterCase) {
  for (const char* off : {"", "0", "false", "FALSE", "False", "no", "NO", "No", "off", "OFF", "oFf"})
    EXPECT_FALSE(switched_on(off)) << "[" << off << "]";
  // Near misses of the off values. "00" and " 0" show that nothing is trimmed or read as a number,
  // "nope" and "n" that a whole word must match. The last one holds U+017F, which Unicode case
  // folding turns into s; the ASCII comparison leaves its bytes alone, so it does not read as
  // "false".
  for (const char* on : {"1", "yes", "true", "always", "00", " 0", "false ", "nope", "offline", "n", "f",
                         "\xff", "fal\u017Fe"})
    EXPECT_TRUE(switched_on(on)) << "[" << on << "]";
}

TEST(UpdateRequested, AnyValueButNothingZeroFalseNoOrOff) {
  const struct {
    // No value means the variable is unset, a separate case from set but empty; both read as off.
    std::optional<std::string> value;
    bool on;
  } table[] = {
      {std::nullopt, false}, {"", false},    {"0", false}, {"1", true},  {"yes", true},  {"false", false},
      {"No", false},         {"OFF", false}, {"00", true}, {" 0", true}, {"\xff", true},
  };
  for (const auto& row : table) {
    // A named object, so that the setting lasts until the row's check is done.
    ScopedEnv update(update_variable, row.value);
    EXPECT_EQ(update_requested(), row.on) << (row.value ? "[" + *row.value + "]" : "unset");
  }
}

TEST(RunningInCi, AnyValueButNothingZeroFalseNoOrOff) {
  const struct {
    std::optional<std::string> value;
    bool ci;
  } table[] = {
      {std::nullopt, false}, {"", false},    {"0", false},   {"false", false}, {"FALSE", false},
      {"no", false},         {"Off", false}, {"true", true}, {"1", true},      {"yes", true},
  };
  for (const auto& row : table) {
    ScopedEnv ci(ci_variable, row.value);
    EXPECT_EQ(running_in_ci(), row.ci) << (row.value ? "[" + *row.value + "]" : "unset");
  }
}

TEST(RefuseUpdateInCi, StopsOnlyUpdateModeInCiWithoutAlways) {
  // Spelled out instead of built from the header's constants, so that renaming a variable there
  // fails this test.
  const std::string refusal =
      "GOLDEN_UPDATE is set while CI is set: update mode would write whatever the tool does into the golden "
      "files and pass every case. Unset GOLDEN_UPDATE, or set GOLDEN_UPDATE=always to update golden files in "
      "CI "
      "anyway";
  // "Always" and "Pending" are refused because these two words match only in their exact case,
  // while switched_on takes them as on: they ask for a plain rewrite.
  const struct {
    std::optional<std::string> update;
    std::optional<std::string> ci;
    std::string message;
  } table[] = {
      {"1", "true", refusal},
      {"yes", "1", refusal},
      {"Always", "true", refusal},
      {"always", "true", "<no failure>"},
      {"pending", "true", "<no failure>"},
      {"Pending", "true", refusal},
      {"1", std::nullopt, "<no failure>"},
      {"1", "false", "<no failure>"},
      {"1", "0", "<no failure>"},
      {"0", "true", "<no failure>"},
      {std::nullopt, "true", "<no failure>"},
  };
  for (const auto& row : table) {
    ScopedEnv update(update_variable, row.update);
    ScopedEnv ci(ci_variable, row.ci);
    EXPECT_EQ(::golden::testing::failure_message([] { refuse_update_in_ci(); }), row.message)
        << "GOLDEN_UPDATE=" << row.update.value_or("<unset>") << " CI=" << row.ci.value_or("<unset>");
  }
}

TEST(UpdateMode, PendingJudgesAndProposesEveryOtherSwitchedOnValueRewrites) {
  const struct {
    std::optional<std::string> value;
    UpdateMode mode;
  } table[] = {
      {std::nullopt, UpdateMode::judge}, {"", UpdateMode::judge},         {"off", UpdateMode::judge},
      {"1", UpdateMode::rewrite},        {"always", UpdateMode::rewrite}, {"PENDING", UpdateMode::rewrite},
      {"pending", UpdateMode::pending},
  };
  for (const auto& row : table) {
    ScopedEnv update(update_variable, row.value);
    EXPECT_EQ(update_mode(), row.mode) << (row.value ? "[" + *row.value + "]" : "unset");
    EXPECT_EQ(update_requested(), row.mode == UpdateMode::rewrite) << (row.value ? "[" + *row.value + "]" : "unset");
  }
}

TEST(ProposalsWanted, AlwaysOutsideCiAndInCiOnlyWithAPendingFolderOrPendingUpdates) {
  // An empty folder counts as none. "always" lifts the refusal to update in CI but does not ask
  // for proposals, so the last row is false.
  const struct {
    std::optional<std::string> ci;
    std::optional<std::string> pending_dir;
    std::optional<std::string> update;
    bool wanted;
  } table[] = {
      {std::nullopt, std::nullopt, std::nullopt, true},
      {"false", std::nullopt, "1", true},
      {"true", std::nullopt, std::nullopt, false},
      {"true", "", std::nullopt, false},
      {"true", "/ci/pending", std::nullopt, true},
      {"true", std::nullopt, "pending", true},
      {"true", std::nullopt, "always", false},
  };
  for (const auto& row : table) {
    // All three variables are set or cleared for each row, so that what the surrounding job
    // exports cannot change a result.
    ScopedEnv ci(ci_variable, row.ci);
    ScopedEnv folder(pending_dir_variable, row.pending_dir);
    ScopedEnv update(update_variable, row.update);
    EXPECT_EQ(proposals_wanted(), row.wanted)
        << "CI=" << row.ci.value_or("<unset>") << " GOLDEN_PENDING_DIR=" << row.pending_dir.value_or("<unset>")
        << " GOLDEN_UPDATE=" << row.update.value_or("<unset>");
  }
}

TEST(FilesWrittenLine, CountsAndAsksForAReviewWhenThereIsSomethingToReview) {
  // At 0 the reminder is dropped, and 1 is the first count that brings it; the noun stays plural
  // there.
  EXPECT_EQ(files_written_line(0), "golden files written: 0\n");
  EXPECT_EQ(files_written_line(1), "golden files written: 1 (review them with git diff)\n");
  EXPECT_EQ(files_written_line(12), "golden files written: 12 (review them with git diff)\n");
}

}  // namespace
}  // namespace runner::golden
