/*
 * Checks keep_shard in two ways: against a hand-written split of nine names, and against the
 * arithmetic of positions for many small sizes. Both tests build descriptors whose names refer to
 * strings held elsewhere, run the selection and turn the kept cases back into names for
 * comparison. The second test also rebuilds the whole selection from its shards, so that a case
 * lost or dealt twice shows up.
 */
#include "runner/selection/shard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runner {
namespace {

using Names = std::vector<std::string>;

// Names outlive the descriptors that view them.
struct Selection {
  explicit Selection(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) names.push_back("case_" + std::to_string(i));
    // A second loop, because growing the vector in the first can move the strings, and a view
    // taken earlier would then dangle.
    for (const std::string& name : names) {
      CaseDescriptor desc;
      desc.name = name;
      cases.push_back(desc);
    }
  }
  Names names;
  std::vector<CaseDescriptor> cases;
};

Names names_of(const std::vector<CaseDescriptor>& cases) {
  Names names;
  for (const CaseDescriptor& desc : cases) names.emplace_back(desc.name);
  return names;
}

TEST(KeepShard, DealsTheGoldenSuiteRoundRobin) {
  const Names golden = {"golden_cleanup_session_empty",
                        "golden_deliver",
                        "golden_deliver_no_target",
                        "golden_list_empty",
                        "golden_session_resume_empty",
                        "golden_setup",
                        "golden_stop_all",
                        "golden_stop_nonexistent",
                        "golden_unknown_cmd"};
  std::vector<CaseDescriptor> selected;
  for (const std::string& name : golden) {
    CaseDescriptor desc;
    desc.name = name;
    selected.push_back(desc);
  }
  EXPECT_EQ(names_of(keep_shard(selected, {0, 3})),
            (Names{"golden_cleanup_session_empty", "golden_list_empty", "golden_stop_all"}));
  EXPECT_EQ(names_of(keep_shard(selected, {1, 3})),
            (Names{"golden_deliver", "golden_session_resume_empty", "golden_stop_nonexistent"}));
  EXPECT_EQ(names_of(keep_shard(selected, {2, 3})),
            (Names{"golden_deliver_no_target", "golden_setup", "golden_unknown_cmd"}));
  EXPECT_EQ(names_of(keep_shard(selected, {0, 1})), golden);
  // The last shard when there are as many shards as cases: index 8 is the final position.
  EXPECT_EQ(names_of(keep_shard(selected, {8, 9})), Names{"golden_unknown_cmd"});
  // Index 9 equals the size, so the selection loop never starts.
  EXPECT_TRUE(keep_shard(selected, {9, 10}).empty());
}

// Whatever the sizes, the shards partition the selection: each case lands in exactly the shard
// of its position, in selection order.
TEST(KeepShard, ShardsPartitionEverySelection) {
  for (std::size_t count = 0; count <= 12; ++count) {
    for (std::size_t total = 1; total <= 14; ++total) {
      const Selection selection(count);
      // Starts as empty strings, so a position that no shard fills differs from its name at the
      // end.
      Names merged(count);
      std::size_t seen = 0;
      for (std::size_t index = 0; index < total; ++index) {
        const Names kept = names_of(keep_shard(selection.cases, {index, total}));
        for (std::size_t k = 0; k < kept.size(); ++k) {
          // Inverts the dealing: in shard 1 of 3, the kept case with k = 2 comes from position 1 +
          // 2 * 3 = 7.
          const std::size_t position = index + k * total;
          ASSERT_LT(position, count) << "shard " << index << "/" << total;
          EXPECT_EQ(kept[k], selection.names[position]) << "shard " << index << "/" << total;
          merged[position] = kept[k];
        }
        // Counted apart from merged, which could not reveal a position filled twice.
        seen += kept.size();
      }
      EXPECT_EQ(seen, count) << total << " shards of " << count;
      EXPECT_EQ(merged, selection.names) << total << " shards of " << count;
    }
  }
}

}  // namespace
}  // namespace runner
