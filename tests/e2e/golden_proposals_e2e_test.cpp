// What a failing run of the golden suite proposes and how golden-review carries it out, end to
// end: the suite built against the fixture project directory fails with a tool whose `list`
// prints one more line, and the proposal goes through golden-review into the golden file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "platform/sha256.h"
#include "platform/system_name.h"
#include "platform/temp_dir.h"
#include "tests/support/golden_suite_runs.h"
#include "tests/support/relocated_suite.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Project-relative on purpose: a pending folder mirrors the project's layout, so this one string
// names the golden file in the project and, put after a pending folder, the proposed bytes; with
// `.meta` added it names the record beside them.
const std::string list_golden = "tests/golden/zix/list_empty.stdout";

// Each test takes the same path: tool_adding makes a tool whose `list` differs, run_with runs the
// suite with it, and review hands what was proposed to golden-review. The steps meet only in files
// below root_ or a named pending folder, so a test reads golden_files() or files_below() between
// them to see which step wrote or removed what.
class Proposals : public RelocatedSuite {
 protected:
  // A ZIX_BINARY that behaves as the stand-in but prints `line` after the output of `list`.
  std::string tool_adding(const std::string& line) {
    // The counter gives each script of a test its own name, zix-1 then zix-2, so a second tool
    // never overwrites the first.
    const std::string path = tools_.path() + "/zix-" + std::to_string(++tools_made_);
    // The exit code is saved before `echo` and returned after it; otherwise the 0 of `echo` would
    // hide how `list` ended. For any other command the `&&` skips the braces. `line` stands
    // between single quotes in the shell text, so it must hold none itself, and `echo` ends it
    // with a newline.
    write_file(path,
               tool_script("[ \"$1\" = list ] && { '" + std::string(test_programs::zix) +
                           "' \"$@\"; code=$?; echo '" + line + "'; exit $code; }"),
               0755);
    return path;
  }

  // The nine cases of specified_cases with `tool`, proposing into the project's
  // build/golden-pending unless `env` names another folder.
  SuiteRun run_with(const std::string& tool, Env env = {}) {
    // Assigned, so `tool` wins over an entry in `env`, while the emplace below leaves an existing
    // entry alone. An entry that holds nullopt counts as existing too, which is how a test runs
    // without any pending folder.
    env["ZIX_BINARY"] = tool;
    env.emplace("GOLDEN_PENDING_DIR", pending_);
    return run(std::move(env));
  }

  ProgramRun review(std::vector<std::string> args) const {
    // Appended last, so the command stays the first argument: `list` becomes `list --project
    // <root_>`.
    args.push_back("--project");
    args.push_back(root_);
    ProgramOptions options;
    // The project's own build/golden-pending, where the runs above propose.
    options.env["GOLDEN_PENDING_DIR"] = std::nullopt;
    options.time_limit = std::chrono::seconds(60);
    return run_program(test_programs::golden_review, args, options);
  }

  // Every golden file's bytes, by name.
  std::map<std::string, std::string> golden_files() {
    // A map keyed by name makes two snapshots comparable with ==, whatever order the directory is
    // read in, and shows an added or removed file as well as changed bytes.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(golden_dir_))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = golden(entry.path().filename().string());
    return files;
  }

  // The proposals below `dir`: the suites' records of their golden folders left out.
  static std::vector<std::string> files_below(const std::string& dir) {
    std::vector<std::string> files;
    // A missing folder counts as an empty one. The iterator below would throw on it, and a run
    // that proposes nothing need not have made the folder.
    if (!fs::exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      // generic_string gives forward slashes on Windows too, so both the prefix test and the
      // callers' expected names hold there.
      const std::string relative = entry.path().lexically_relative(dir).generic_string();
      if (entry.is_regular_file() && !relative.starts_with(".golden-folders/")) files.push_back(relative);
    }
    // Directory order is unspecified. Once sorted, a proposal comes directly before its own meta
    // file, as the shorter name is a prefix of the longer.
    std::sort(files.begin(), files.end());
    return files;
  }

  // The meta line of a proposal for list_empty.stdout made against `golden_bytes`.
  static std::string list_meta(const std::string& golden_bytes) {
    // The hash is that of the golden file the run compared with, not of the proposed output:
    // accept can tell from it whether the golden file has changed since. The platform is asked of
    // the host, so the expected line fits wherever the test runs.
    return "{\"case\": \"golden_list_empty\", \"golden\": \"" + list_golden +
           "\", \"action\": \"change\", \"sha256\": \"" + platform::sha256_hex(golden_bytes) +
           "\", \"platform\": \"" + platform::system_name() + "\", \"suite\": \"golden_zix_relocated\"}\n";
  }

  // Only list_empty failed, on its output, and its block names the proposal in `pending`.
  void expect_list_empty_proposed(const SuiteRun& suite, const std::string& named_as) {
    // `named_as` is the path as the failure block prints it: relative to the project for the
    // default folder, and the full path for the temporary folders the CI tests name.
    expect_only_failures(suite, {"list_empty"});
    EXPECT_TRUE(entry(suite.failures, "list_empty").starts_with("assertion `left == right` failed\n"))
        << entry(suite.failures, "list_empty");
    EXPECT_EQ(entry(suite.proposed, "list_empty"), "golden file proposed: " + named_as + "\n");
  }

  const platform::TempDir tools_ = golden::testing::fixture_dir();
  int tools_made_ = 0;
  // The base class is constructed before this member, so root_ can be read here; it must have its
  // value by then and could not get it in SetUp.
  const std::string pending_ = root_ + "/build/golden-pending";
};

// The whole cycle on one proposal. The order matters: list and diff have to come before accept,
// which removes the proposal, and the last run uses the same tool that failed at first.
TEST_F(Proposals, AFailingRunProposesTheOutputAndReviewAcceptsIt) {
  const std::string tool = tool_adding("one more line");
  const std::map<std::string, std::string> before = golden_files();

  expect_list_empty_proposed(run_with(tool), "build/golden-pending/" + list_golden);
  // Proposing writes to the pending folder only; the golden files change at accept and not before.
  EXPECT_EQ(golden_files(), before);
  EXPECT_EQ(files_below(pending_), (std::vector<std::string>{list_golden, list_golden + ".meta"}));
  // The golden file is empty, so the added line is the whole output of `list` and the whole
  // proposal.
  EXPECT_EQ(read_file(pending_ + "/" + list_golden), "one more line\n");
  EXPECT_EQ(read_file(pending_ + "/" + list_golden + ".meta"), list_meta(golden("list_empty.stdout")));

  const ProgramRun listed = review({"list"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(listed.out, "change " + list_golden + " by golden_list_empty in golden_zix_relocated on " +
                            platform::system_name() + "\n");

  const ProgramRun shown = review({"diff", "list_empty"});
  EXPECT_EQ(shown.exit_status, 0) << shown.err;
  // `-0,0` stands for the empty golden file, which has no line to remove, and `+1` for the single
  // line put in its place.
  EXPECT_EQ(shown.out, "--- " + list_golden + " (golden)\n+++ " + list_golden +
                           " (proposed by golden_list_empty in golden_zix_relocated on " + platform::system_name() +
                           ")\n@@ -0,0 +1 @@\n+one more line\n");

  const ProgramRun accepted = review({"accept", "--all"});
  EXPECT_EQ(accepted.exit_status, 0) << accepted.err;
  EXPECT_EQ(accepted.err, "");
  EXPECT_EQ(accepted.out, "accepted: change " + list_golden + "\n");
  EXPECT_EQ(golden("list_empty.stdout"), "one more line\n");
  // Accepting takes away both the proposed bytes and the meta file.
  EXPECT_EQ(files_below(pending_), std::vector<std::string>{});

  // The tool still prints the extra line, so this run can pass only if accept wrote the very bytes
  // the suite compares with.
  const SuiteRun again = run_with(tool);
  expect_only_failures(again, {});
  EXPECT_EQ(files_below(pending_), std::vector<std::string>{});
}

// A proposal belongs to a case of a certain suite, not to a case name alone. The one written by
// hand here shares the name golden_list_empty but comes from golden_zix, while the runs are those
// of golden_zix_relocated.
TEST_F(Proposals, APassingCaseRemovesItsOwnProposalsAndNoOthers) {
  expect_list_empty_proposed(run_with(tool_adding("one more line")), "build/golden-pending/" + list_golden);
  // Another suite's proposal for a case of the same name, in the same folder.
  write_file(pending_ + "/tests/golden/zix/setup.exitcode", "3\n");
  // The hash is taken from setup.exitcode as it stands, so this is a current proposal and not a
  // stale one.
  const std::string other_meta =
      "{\"case\": \"golden_list_empty\", \"golden\": \"tests/golden/zix/setup.exitcode\", \"action\": "
      "\"change\", \"sha256\": \"" + platform::sha256_hex(golden("setup.exitcode")) +
      "\", \"platform\": \"linux\", \"suite\": \"golden_zix\"}\n";
  write_file(pending_ + "/tests/golden/zix/setup.exitcode.meta", other_meta);

  expect_only_failures(run_with(test_programs::zix), {});
  EXPECT_EQ(files_below(pending_), (std::vector<std::string>{"tests/golden/zix/setup.exitcode",
                                                             "tests/golden/zix/setup.exitcode.meta"}));
}

TEST_F(Proposals, AProposalMadeBeforeAHandEditIsRefusedAsStale) {
  expect_list_empty_proposed(run_with(tool_adding("one more line")), "build/golden-pending/" + list_golden);
  // The meta file holds the hash of the empty golden file. After this write the two no longer
  // match, and that mismatch is what makes the proposal stale.
  write_file(golden_dir_ + "/list_empty.stdout", "edited by hand\n");

  const ProgramRun accepted = review({"accept", "--all"});
  EXPECT_EQ(accepted.exit_status, 1);
  EXPECT_EQ(accepted.out, "");
  EXPECT_EQ(accepted.err, "refused: " + list_golden +
                              " changed since the run that proposed it: run the case golden_list_empty of "
                              "golden_zix_relocated again\n");
  EXPECT_EQ(golden("list_empty.stdout"), "edited by hand\n");
  // A refused proposal stays in the folder, both files of it.
  EXPECT_EQ(files_below(pending_), (std::vector<std::string>{list_golden, list_golden + ".meta"}));
}

// A pending folder in the project's source tree or in a golden folder would have proposals
// overwrite the project's files, the golden files above all: the run stops before any case and
// writes nothing, also when a link from outside leads there.
TEST_F(Proposals, APendingFolderInTheSourceTreeOrAGoldenFolderStopsTheRunBeforeAnyCase) {
  // A tool that makes list_empty fail, so that a run which did go on would have something to
  // propose; with a passing tool the checks for leftover files would prove nothing.
  const std::string tool = tool_adding("one more line");
  const std::map<std::string, std::string> before = golden_files();
  const std::string link = tools_.path() + "/looks-outside";
#ifndef _WIN32
  fs::create_directory_symlink(root_ + "/tests", link);
#endif
  // The first row gives a relative folder and starts the suite in the project, so `.` has to be
  // resolved against the working directory. The other rows give full paths and start elsewhere.
  // Each refusal begins with a space because it is joined directly to the folder's name.
  const struct {
    std::string folder;
    std::string working_directory;
    std::string refusal;
  } table[] = {
      {".", root_, " lies in the source tree of the project "},
      {root_ + "/tests", working_dir_.path(), " lies in the source tree of the project "},
      {golden_dir_, working_dir_.path(), " lies in the golden folder "},
#ifndef _WIN32
      {link, working_dir_.path(), " lies in the source tree of the project "},
#endif
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.folder);
    // Called directly because each row sets its own working directory, which run_with has no
    // parameter for; the variables therefore have to be given here in full.
    const SuiteRun suite = run_suite(test_programs::golden_zix_relocated,
                                     {{"ZIX_BINARY", tool}, {"GOLDEN_PENDING_DIR", row.folder},
                                      {"GOLDEN_E2E_LOG", log_dir_.path()}},
                                     row.working_directory, specified_selection());
    EXPECT_EQ(suite.run.exit_status, 101) << suite.run.out << suite.run.err;
    // No case has a result at all, which sets this apart from a run whose cases all failed, as
    // both exit with 101.
    EXPECT_EQ(suite.results, (std::map<std::string, std::string>{})) << suite.run.out;
    EXPECT_NE(suite.run.err.find("the pending folder " + row.folder + row.refusal), std::string::npos)
        << suite.run.err;
    EXPECT_EQ(golden_files(), before);
    // The whole project is searched and not only the folder of the row, since a proposal keeps its
    // golden file's path and could land at any depth.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.ends_with(".meta") || name == ".golden-folders") << entry.path();
    }
  }
}

// As a CI job does it: judged, proposed into the folder it uploads, no golden file written.
TEST_F(Proposals, PendingInCiProposesIntoTheNamedFolderAndTheProposalIsAcceptedFromIt) {
  const platform::TempDir ci_folder = golden::testing::fixture_dir();
  const std::map<std::string, std::string> before = golden_files();

  // The folder named here is already in `env` when run_with would fill in pending_, so the default
  // is not used; the check on pending_ below confirms it.
  const SuiteRun suite = run_with(tool_adding("one more line"),
                                  {{"CI", "true"}, {"GOLDEN_UPDATE", "pending"}, {"GOLDEN_PENDING_DIR", ci_folder.path()}});
  expect_list_empty_proposed(suite, ci_folder.path() + "/" + list_golden);
  EXPECT_EQ(suite.run.exit_status, 101);
  EXPECT_EQ(golden_files(), before);
  EXPECT_EQ(files_below(ci_folder.path()), (std::vector<std::string>{list_golden, list_golden + ".meta"}));
  EXPECT_EQ(files_below(pending_), std::vector<std::string>{});

  // `--from` makes golden-review read this folder in place of the default one, and accept also
  // removes the proposal from there.
  const ProgramRun accepted = review({"accept", "--all", "--from", ci_folder.path()});
  EXPECT_EQ(accepted.exit_status, 0) << accepted.err;
  EXPECT_EQ(accepted.out, "accepted: change " + list_golden + "\n");
  EXPECT_EQ(golden("list_empty.stdout"), "one more line\n");
  EXPECT_EQ(files_below(ci_folder.path()), std::vector<std::string>{});
}

// Without the folder, CI proposes nothing: its build folder is thrown away.
TEST_F(Proposals, CiWithoutAPendingFolderProposesNothing) {
  // nullopt keeps run_with from putting pending_ in. The case is still judged and still fails;
  // only the proposal is absent.
  const SuiteRun suite = run_with(tool_adding("one more line"), {{"CI", "true"}, {"GOLDEN_PENDING_DIR", std::nullopt}});
  expect_only_failures(suite, {"list_empty"});
  EXPECT_EQ(entry(suite.proposed, "list_empty"), "");
  EXPECT_EQ(files_below(pending_), std::vector<std::string>{});
}

// Both proposals start from the same empty golden file, so neither is stale. They are refused for
// their content alone, and neither folder wins by being named first.
TEST_F(Proposals, TwoFoldersProposingDifferentOutputsAreRefusedAndBothShown) {
  const platform::TempDir first = golden::testing::fixture_dir();
  const platform::TempDir second = golden::testing::fixture_dir();
  const Env ci = {{"CI", "true"}, {"GOLDEN_UPDATE", "pending"}};
  Env into_first = ci, into_second = ci;
  into_first["GOLDEN_PENDING_DIR"] = first.path();
  into_second["GOLDEN_PENDING_DIR"] = second.path();
  expect_list_empty_proposed(run_with(tool_adding("one more line"), into_first), first.path() + "/" + list_golden);
  expect_list_empty_proposed(run_with(tool_adding("another line"), into_second), second.path() + "/" + list_golden);

  const ProgramRun accepted = review({"accept", "--all", "--from", first.path(), "--from", second.path()});
  EXPECT_EQ(accepted.exit_status, 1);
  EXPECT_EQ(accepted.err, "refused: " + list_golden + ": the folders propose different content\n");
  const std::string by = " (proposed by golden_list_empty in golden_zix_relocated on " + platform::system_name() + ")";
  // The diffs come in the order of the `--from` options, and each header ends with its folder,
  // without which the two would carry the same header.
  EXPECT_EQ(accepted.out, list_golden + ": the folders propose different content, each shown below\n--- " +
                              list_golden + " (golden)\n+++ " + list_golden + by + " from " + first.path() +
                              "\n@@ -0,0 +1 @@\n+one more line\n--- " + list_golden + " (golden)\n+++ " + list_golden +
                              by + " from " + second.path() + "\n@@ -0,0 +1 @@\n+another line\n");
  EXPECT_EQ(golden("list_empty.stdout"), "");
  EXPECT_EQ(files_below(first.path()), (std::vector<std::string>{list_golden, list_golden + ".meta"}));
  EXPECT_EQ(files_below(second.path()), (std::vector<std::string>{list_golden, list_golden + ".meta"}));
}

}  // namespace
}  // namespace e2e
