#include "runner/golden/pending_folder.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/case_checks.h"

namespace runner::golden {
namespace {

using ::golden::testing::fixture_dir;

// Where a pending folder may lie, for a project with a golden folder, a `build` folder, a
// `build-windows` folder and a folder configured by CMake elsewhere in it.
TEST(PendingFolder, OnlyOutsideTheSourceTreeOrInABuildFolderAndNeverInAGoldenFolder) {
  const platform::TempDir dir = fixture_dir();
  const std::string project = dir.path() + "/project";
  for (const char* folder : {"/tests/golden", "/build", "/build-windows", "/out/configured"})
    ASSERT_FALSE(platform::create_directories(project + folder));
  ASSERT_FALSE(platform::write_whole_file(project + "/out/configured/CMakeCache.txt", ""));
  const PendingFolderBounds bounds{project, {"tests/golden"}, {}};
  const struct {
    std::string pending;
    bool allowed;
  } table[] = {
      {dir.path() + "/elsewhere", true},
      {project + "/build/golden-pending", true},
      {project + "/build-windows/golden-pending", true},
      {project + "/out/configured/golden-pending", true},
      {project, false},
      {project + "/", false},
      {project + "/tests", false},
      {project + "/out/golden-pending", false},
      {project + "/tests/golden", false},
      {project + "/tests/golden/pending", false},
      {project + "/build/../tests", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.pending);
    const std::optional<std::string> refusal = pending_folder_refusal(row.pending, bounds);
    EXPECT_EQ(!refusal.has_value(), row.allowed) << refusal.value_or("");
    if (refusal) {
      EXPECT_TRUE(refusal->starts_with("the pending folder " + row.pending + " lies in the ")) << *refusal;
    }
  }
  // A project inside a build folder (a test's fixture) stays a source tree.
  const PendingFolderBounds inside_build{project, {}, {dir.path()}};
  EXPECT_TRUE(pending_folder_refusal(project + "/tests", inside_build).has_value());
}

}  // namespace
}  // namespace runner::golden
