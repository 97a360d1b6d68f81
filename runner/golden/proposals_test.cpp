/*
 * Checks how proposals for golden files are written, described, replaced, forgotten and listed, by
 * reading the resulting files back from disk. Most tests build a `ProposalScene`, call its store
 * and compare the pending folder with what is expected, so the path under that folder and the
 * `.meta` file beside it are the contract being held. The `ProposeGoldenFile` tests go through
 * free functions instead, which need `declare_proposal_place` first and then take the environment
 * into account.
 */
#include "runner/golden/proposals.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/directory_listing.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "platform/system_name.h"
#include "runner/golden/golden_folders_record.h"
#include "runner/golden/proposal_place.h"
#include "runner/golden/used_files.h"
#include "tests/support/case_checks.h"

namespace runner::golden {
namespace {

using ::golden::testing::CapturedOutput;
using ::golden::testing::fixture_dir;
using ::golden::testing::ScopedEnv;

// A failed read comes back as the error in angle brackets, so a comparison that fails shows the
// reason rather than an empty string.
std::string read_back(const std::string& path) {
  std::string bytes;
  if (auto error = platform::read_whole_file(path, bytes)) return "<" + error->display() + ">";
  return bytes;
}

// A line that does not parse is recorded as a failure without ending the test, and a default
// `ProposalMeta` is returned so that the caller can go on comparing. The path in the message tells
// which file was bad.
ProposalMeta written_meta(const std::string& meta_path) {
  const auto parsed = parse_meta_line(read_back(meta_path));
  if (const auto* error = std::get_if<std::string>(&parsed)) ADD_FAILURE() << meta_path << ": " << *error;
  return std::get_if<ProposalMeta>(&parsed) ? std::get<ProposalMeta>(parsed) : ProposalMeta{};
}

// The content is a callback that hands its bytes to `write`. It captures only the view, so the
// text must outlive the call that uses it; the callers here pass string literals.
GoldenContent proposed_bytes(std::string_view text) {
  return [text](const auto& write) { write(text); };
}

// What `body` writes into the case's output (checked after the capture ends, so that a
// failed expectation is seen).
template <class Body>
std::string case_output_of(Body body) {
  // Must be built before `body` runs, or its first output would be missed.
  const CapturedOutput output;
  body();
  return output.text();
}

// A project with one golden file and a pending folder beside it.
struct ProposalScene {
  // Must stay the first member: the paths below are initialised from it in declaration order, and
  // it is destroyed after them.
  platform::TempDir dir = fixture_dir();
  std::string project = dir.path() + "/project";
  // Lies beside the project, not in it, and is not created by the scene, so a test can tell
  // whether a proposal made it.
  std::string pending = dir.path() + "/build/golden-pending";
  std::string golden = project + "/tests/golden/list.stdout";
  ProposalStore store{project, pending, "golden_zix", {project + "/tests/golden"}};
  ProposalScene() {
    // These calls return an error or nothing, so false means success. The folder has to exist
    // before the golden file is written into it.
    EXPECT_FALSE(platform::create_directories(project + "/tests/golden"));
    EXPECT_FALSE(platform::write_whole_file(golden, "old\n"));
  }
  // A proposal lies at the golden file's project-relative path, below the pending folder.
  std::string proposal(std::string_view relative) const { return pending + "/" + std::string(relative); }
  // The proposals in the pending folder: the suite's record of its golden folders left out.
  std::vector<std::string> pending_files() const {
    std::vector<std::string> files;
    for (std::string& file : platform::list_files_below(pending))
      if (!file.starts_with(".golden-folders/")) files.push_back(std::move(file));
    // Sorted so that the expected lists do not depend on the order in which the folder is read.
    std::sort(files.begin(), files.end());
    return files;
  }
};

// golden-review accepts a proposal only inside a golden folder that its suite recorded.
TEST(ProposalStore, AProposalRecordsTheSuitesGoldenFoldersRelativeToTheProject) {
  const ProposalScene scene;
  // `propose` returns the proposal's path as a string, or a `ProposalError`.
  ASSERT_TRUE(std::holds_alternative<std::string>(scene.store.propose("golden_list", scene.golden, proposed_bytes("new\n"))));
  // The store was given an absolute folder; the record holds it relative to the project, ended by
  // a line feed.
  EXPECT_EQ(read_back(scene.pending + "/.golden-folders/golden_zix"), "tests/golden\n");
  const auto recorded = recorded_golden_folders(scene.pending, "golden_zix");
  EXPECT_EQ(std::get<std::vector<std::string>>(recorded), std::vector<std::string>{"tests/golden"});
  EXPECT_EQ(std::get<std::string>(recorded_golden_folders(scene.pending, "other")),
            "the suite other recorded no golden folders (.golden-folders/other is missing)");
  // The suite's name is the last part of the record's path, so "../x" would lead out of
  // `.golden-folders`. It gets a message of its own instead of being reported as a missing record.
  EXPECT_EQ(std::get<std::string>(recorded_golden_folders(scene.pending, "../x")),
            "the suite \"../x\" cannot have recorded golden folders");
}

TEST(ProposalStore, AChangeMirrorsTheGoldenPathWithItsMetaAndLeavesTheGoldenFileAlone) {
  const ProposalScene scene;
  const ProposalResult written = scene.store.propose("golden_list", scene.golden, proposed_bytes("new\n"));
  ASSERT_EQ(std::get<std::string>(written), scene.proposal("tests/golden/list.stdout"));
  EXPECT_EQ(read_back(scene.proposal("tests/golden/list.stdout")), "new\n");
  EXPECT_EQ(read_back(scene.golden), "old\n");
  // The hash is that of the golden file as it stood when the proposal was made ("old\n"), not of
  // the proposed bytes.
  EXPECT_EQ(written_meta(scene.proposal("tests/golden/list.stdout.meta")),
            (ProposalMeta{"golden_list", "tests/golden/list.stdout", ProposalAction::change,
                          platform::sha256_hex("old\n"), platform::system_name(), "golden_zix"}));
}

TEST(ProposalStore, AMissingGoldenFileIsProposedAsCreatedAgainstNothing) {
  const ProposalScene scene;
  // Neither the file nor its folder `new` exists, so the pending folder has to gain the missing
  // level too.
  const std::string missing = scene.project + "/tests/golden/new/deeper.txt";
  ASSERT_TRUE(std::holds_alternative<std::string>(scene.store.propose("golden_new", missing, proposed_bytes("made"))));
  const ProposalMeta meta = written_meta(scene.proposal("tests/golden/new/deeper.txt.meta"));
  EXPECT_EQ(meta.action, ProposalAction::create);
  // The word stands where the hash of an existing golden file would be.
  EXPECT_EQ(meta.golden_sha256, "absent");
  EXPECT_EQ(read_back(scene.proposal("tests/golden/new/deeper.txt")), "made");
  // Proposing creates nothing inside the project.
  EXPECT_FALSE(platform::path_exists(missing));
}

TEST(ProposalStore, AProposalAgainReplacesTheOneBefore) {
  const ProposalScene scene;
  (void)scene.store.propose("golden_list", scene.golden, proposed_bytes("first\n"));
  (void)scene.store.propose("golden_list", scene.golden, proposed_bytes("second\n"));
  EXPECT_EQ(read_back(scene.proposal("tests/golden/list.stdout")), "second\n");
  // Only the two files: no temporary is left beside them.
  EXPECT_EQ(scene.pending_files(),
            (std::vector<std::string>{"tests/golden/list.stdout", "tests/golden/list.stdout.meta"}));
}

TEST(ProposalStore, ADeletionIsItsMetaFileAloneAndNeedsTheFile) {
  const ProposalScene scene;
  (void)scene.store.propose("golden_list", scene.golden, proposed_bytes("new\n"));
  // The change proposed just before occupies the same place, so the deletion has to take away its
  // content file and replace its meta file.
  ASSERT_TRUE(std::holds_alternative<std::string>(scene.store.propose_removal(scene.golden)));
  EXPECT_FALSE(platform::path_exists(scene.proposal("tests/golden/list.stdout")));
  const ProposalMeta meta = written_meta(scene.proposal("tests/golden/list.stdout.meta"));
  EXPECT_EQ(meta.action, ProposalAction::remove);
  // A deletion is tied to no case, which is why forgetting by case name alone cannot decide about
  // it.
  EXPECT_EQ(meta.case_name, "");
  EXPECT_EQ(meta.golden_sha256, platform::sha256_hex("old\n"));
  EXPECT_TRUE(platform::path_exists(scene.golden));

  // There is nothing to delete here, so the result is an error and not a proposal.
  const ProposalResult missing = scene.store.propose_removal(scene.project + "/tests/golden/gone.txt");
  ASSERT_TRUE(std::holds_alternative<ProposalError>(missing));
  EXPECT_EQ(std::get<ProposalError>(missing).message,
            "the golden file " + scene.project + "/tests/golden/gone.txt to delete does not exist");
}

TEST(ProposalStore, AGoldenFileOutsideTheProjectIsRefusedAndNothingIsWritten) {
  const ProposalScene scene;
  // The second and third paths begin with the project's path as text but leave it through "..":
  // the third, `project/a/../../b.txt`, ends up as `b.txt` beside the project. The second ends in
  // `project-x`, whose name merely starts like the project's. Comparing text prefixes would accept
  // both.
  for (const std::string& outside : {scene.dir.path() + "/elsewhere.txt", scene.project + "/../project-x/a.txt",
                                     scene.project + "/a/../../b.txt"}) {
    const ProposalResult written = scene.store.propose("golden_list", outside, proposed_bytes("x"));
    ASSERT_TRUE(std::holds_alternative<ProposalError>(written)) << outside;
    EXPECT_EQ(std::get<ProposalError>(written).message,
              "the golden file " + outside + " lies outside the project directory " + scene.project);
  }
  // Not even the folder exists, so the refusal comes before the golden folders are recorded.
  EXPECT_FALSE(platform::path_exists(scene.pending));
}

TEST(ProposalStore, ForgettingACaseRemovesItsOwnProposalsAndNoOthers) {
  const ProposalScene scene;
  // Shares the project and pending folder with the scene's store and differs in the suite name, so
  // the same case name can occur in both.
  const ProposalStore other_suite(scene.project, scene.pending, "golden_sample");
  const std::string second = scene.project + "/tests/golden/b.txt";
  const std::string third = scene.project + "/tests/golden/c.txt";
  (void)scene.store.propose("golden_list", scene.golden, proposed_bytes("1"));
  (void)scene.store.propose("golden_list", second, proposed_bytes("2"));
  (void)scene.store.propose("golden_other", third, proposed_bytes("3"));
  (void)other_suite.propose("golden_list", scene.project + "/tests/golden/d.txt", proposed_bytes("4"));
  // A meta file that cannot be parsed names no owner, so forgetting must leave it where it is.
  ASSERT_FALSE(platform::write_whole_file(scene.proposal("tests/golden/e.txt.meta"), "not json"));

  // Both case and suite have to match: `c.txt` stays for its other case, `d.txt` for its other
  // suite although the case name is the same.
  scene.store.forget_case("golden_list");
  EXPECT_EQ(scene.pending_files(),
            (std::vector<std::string>{"tests/golden/c.txt", "tests/golden/c.txt.meta", "tests/golden/d.txt",
                                      "tests/golden/d.txt.meta", "tests/golden/e.txt.meta"}));
}

TEST(ProposalStore, ForgettingCasesThatNoLongerExistKeepsThoseThatDoAndOtherSuites) {
  const ProposalScene scene;
  const ProposalStore other_suite(scene.project, scene.pending, "golden_sample");
  (void)scene.store.propose("golden_list", scene.golden, proposed_bytes("1"));
  (void)scene.store.propose("golden_removed", scene.project + "/tests/golden/b.txt", proposed_bytes("2"));
  (void)other_suite.propose("golden_elsewhere", scene.project + "/tests/golden/c.txt", proposed_bytes("3"));
  // The list names the cases that still exist. `golden_setup` has no proposal, which does no harm;
  // `golden_removed` is not listed, so `b.txt` goes, while `golden_elsewhere` is unlisted too but
  // belongs to the other suite.
  scene.store.forget_cases_except({"golden_list", "golden_setup"});
  EXPECT_EQ(scene.pending_files(), (std::vector<std::string>{"tests/golden/c.txt", "tests/golden/c.txt.meta",
                                                             "tests/golden/list.stdout",
                                                             "tests/golden/list.stdout.meta"}));
}

TEST(ProposalStore, AfterAFullRunADeletionOfAFileThatACheckUsedIsForgottenTheOthersKept) {
  const ProposalScene scene;
  const std::string unused = scene.project + "/tests/golden/unused.txt";
  ASSERT_FALSE(platform::write_whole_file(unused, "old"));
  (void)scene.store.propose_removal(scene.golden);
  (void)scene.store.propose_removal(unused);
  // Has to come before the forgetting below, which compares the deletions with the files noted as
  // used.
  note_golden_file_used(scene.golden);
  scene.store.forget_cases_except({"golden_list"});
  // Neither deletion carries a case name from the list, yet one survives: deletions are judged by
  // use, not by case.
  EXPECT_EQ(scene.pending_files(), std::vector<std::string>{"tests/golden/unused.txt.meta"});
}

TEST(ReadPendingFolder, ListsEachMetaFileSortedWithWhatIsWrongWithTheBadOnes) {
  const ProposalScene scene;
  (void)scene.store.propose("golden_list", scene.golden, proposed_bytes("1"));
  // Valid JSON without any key, so the entry is listed with a message in place of its meta.
  ASSERT_FALSE(platform::write_whole_file(scene.proposal("a.txt.meta"), "{}"));
  // Neither this half-written temporary nor the dot file below may appear in the listing, not even
  // as a bad entry.
  ASSERT_FALSE(platform::write_whole_file(scene.proposal(".a.txt.meta.golden-tmp-abc123"), "half"));
  ASSERT_FALSE(platform::write_whole_file(scene.proposal("tests/golden/.hidden.meta"), "{}"));
  // A meta that parses but is copied to another place, to show that the place is checked against
  // the golden path inside it.
  ProposalMeta moved = written_meta(scene.proposal("tests/golden/list.stdout.meta"));
  ASSERT_FALSE(platform::write_whole_file(scene.proposal("moved.txt.meta"), meta_line(moved)));

  const std::vector<PendingProposal> found = read_pending_folder(scene.pending);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].relative, "a.txt");
  EXPECT_EQ(std::get<std::string>(found[0].meta), "the key \"case\" is missing");
  EXPECT_EQ(found[1].relative, "moved.txt");
  EXPECT_EQ(std::get<std::string>(found[1].meta),
            "names the golden file \"tests/golden/list.stdout\" but lies at the place of \"moved.txt\"");
  EXPECT_EQ(found[2].relative, "tests/golden/list.stdout");
  EXPECT_EQ(found[2].proposal_path, scene.proposal("tests/golden/list.stdout"));
  EXPECT_EQ(found[2].meta_path, scene.proposal("tests/golden/list.stdout.meta"));
  EXPECT_TRUE(std::holds_alternative<ProposalMeta>(found[2].meta));
  // A pending folder that does not exist counts as one without proposals.
  EXPECT_TRUE(read_pending_folder(scene.dir.path() + "/missing").empty());
}

TEST(ProposeGoldenFile, WritesWhereTheRulesSayAndNamesTheProposalInTheCaseOutput) {
  const ProposalScene scene;
  declare_proposal_place(scene.project, scene.pending, "golden_zix");
  const std::string elsewhere = scene.dir.path() + "/ci-pending";
  {
    // No CI and no folder override: the proposal goes to the declared pending folder.
    ScopedEnv ci(ci_variable, std::nullopt);
    ScopedEnv folder(pending_dir_variable, std::nullopt);
    ScopedEnv update(update_variable, std::nullopt);
    EXPECT_EQ(case_output_of([&] { propose_golden_file("golden_list", scene.golden, "new\n"); }),
              "golden file proposed: " + scene.proposal("tests/golden/list.stdout") + "\n");
    EXPECT_EQ(read_back(scene.proposal("tests/golden/list.stdout")), "new\n");
    // Also clears the way for the next block, where the same path must stay absent.
    forget_case_proposals("golden_list");
    EXPECT_FALSE(platform::path_exists(scene.proposal("tests/golden/list.stdout")));
  }
  {
    // In CI without a folder named for proposals, nothing is written and nothing is printed.
    ScopedEnv ci(ci_variable, "true");
    ScopedEnv folder(pending_dir_variable, std::nullopt);
    ScopedEnv update(update_variable, std::nullopt);
    EXPECT_EQ(case_output_of([&] { propose_golden_file("golden_list", scene.golden, "new\n"); }), "");
    EXPECT_FALSE(platform::path_exists(scene.proposal("tests/golden/list.stdout")));
  }
  {
    // Naming a folder turns proposals on in CI, and it takes the place of the declared one.
    ScopedEnv ci(ci_variable, "true");
    ScopedEnv folder(pending_dir_variable, elsewhere);
    ScopedEnv update(update_variable, std::nullopt);
    const std::string outside = scene.dir.path() + "/outside.txt";
    EXPECT_EQ(case_output_of([&] {
                propose_golden_file("golden_list", scene.golden, "new\n");
                // A refusal becomes a warning line in the case's output.
                propose_golden_file("golden_list", outside, "x");
              }),
              "golden file proposed: " + elsewhere + "/tests/golden/list.stdout\n" + "warning: no proposal for " +
                  outside + ": the golden file " + outside + " lies outside the project directory " + scene.project +
                  "\n");
    EXPECT_EQ(read_back(elsewhere + "/tests/golden/list.stdout"), "new\n");
    // Runs while the override is still set, so it clears the folder just written to. `golden_list`
    // is not among the kept cases.
    forget_proposals_except({"golden_setup"});
    EXPECT_FALSE(platform::path_exists(elsewhere + "/tests/golden/list.stdout.meta"));
  }
}

TEST(ProposeGoldenFile, AProposalInsideTheProjectIsNamedRelativeToIt) {
  const ProposalScene scene;
  // Here the pending folder is below the project, so the printed path drops the project's prefix,
  // unlike the absolute one in the test above.
  declare_proposal_place(scene.project, scene.project + "/build/golden-pending", "golden_zix");
  ScopedEnv ci(ci_variable, std::nullopt);
  ScopedEnv folder(pending_dir_variable, std::nullopt);
  EXPECT_EQ(case_output_of([&] { propose_golden_file("golden_list", scene.golden, "new\n"); }),
            "golden file proposed: build/golden-pending/tests/golden/list.stdout\n");
}

}  // namespace
}  // namespace runner::golden
