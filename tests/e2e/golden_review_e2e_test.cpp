// golden-review on pending folders and golden files made by hand in scratch projects: what each
// command prints, to the byte, and what it leaves in the project and the folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "platform/sha256.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// A path inside a JSON string: a Windows path's backslashes are escaped.
std::string json_path(const std::string& path) {
  // Only backslashes are doubled: `C:\a` becomes `C:\\a`. A quote or control character would pass
  // through unchanged, so the path must hold none.
  std::string escaped;
  for (const char c : path) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped;
}

// A run of golden-review that ended with `status`, having printed `out` and `err`.
void expect_ran(const e2e::ProgramRun& ran, int status, const std::string& out, const std::string& err) {
  EXPECT_EQ(ran.exit_status, status) << ran.err;
  EXPECT_EQ(ran.out, out);
  EXPECT_EQ(ran.err, err);
}

// Binary mode keeps `\r\n` as two bytes on Windows. A file that can't be opened reads as an empty
// string, so a test that means "absent" has to ask exists() instead.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A test builds its state by hand with golden, change, propose and write_at, runs the real program
// through review, then reads the project and the pending folders back. No suite is run: the meta
// files and the record in .golden-folders are written here in the form that golden-review reads.
class GoldenReview : public testing::Test {
 protected:
  void SetUp() override {
    // The .git folder is what marks the project when no `--project` is given. The golden folder is
    // made as well, so the one that propose records exists even in a test that puts no file into
    // it.
    fs::create_directories(fs::path(project) / ".git");
    fs::create_directories(fs::path(project) / "tests" / "golden");
  }

  void golden(const std::string& relative, const std::string& bytes) const {
    // scratch.write takes a path below the scratch directory, so the prefix has to agree with the
    // member `project`.
    scratch.write("project/" + relative, bytes);
  }
  std::string golden_text(const std::string& relative) const { return file_text(project + "/" + relative); }
  bool exists(const std::string& path) const { return fs::exists(fs::path(path)); }

  // A golden file holding `before` and a proposal by `case_name` to make it hold `after`.
  void change(const std::string& relative, const std::string& case_name, const std::string& before,
              const std::string& after) const {
    // The golden file must be written first, because propose hashes it as it is at that moment. In
    // the other order the proposal would be recorded against `absent` or older bytes and count as
    // stale.
    golden(relative, before);
    propose(relative, case_name, "change", after);
  }

  // A proposal made against the golden file as it is now (or against `base` when given).
  void propose(const std::string& relative, const std::string& case_name, const std::string& action,
               const std::optional<std::string>& content, std::optional<std::string> base = std::nullopt,
               std::optional<std::string> folder = std::nullopt, const std::string& platform = "linux") const {
    const std::string dir = folder.value_or(pending);
    // Without a `base` the proposal is made current: the hash of the golden file's bytes, or
    // `absent` when there is no such file, as for a creation. A test that needs a stale one passes
    // another hash or edits the golden file afterwards.
    if (!base) {
      const std::string path = project + "/" + relative;
      base = exists(path) ? platform::sha256_hex(file_text(path)) : "absent";
    }
    // The values go into the JSON as they are, so they must need no escaping. A test that needs
    // control characters in a field writes its own meta text.
    const std::string meta = "{\"case\": \"" + case_name + "\", \"golden\": \"" + relative + "\", \"action\": \"" +
                             action + "\", \"sha256\": \"" + *base + "\", \"platform\": \"" + platform +
                             "\", \"suite\": \"golden_zix\"}\n";
    write_at(dir + "/" + relative + ".meta", meta);
    // With nullopt only the meta file is written. That is the normal form of a deletion; for a
    // creation it makes the proposal incomplete, which the test of bad meta files uses.
    if (content) write_at(dir + "/" + relative, *content);
    // As the suite records its golden folder beside its proposals.
    write_at(dir + "/.golden-folders/golden_zix", "tests/golden\n");
  }

  static void write_at(const std::string& path, const std::string& bytes) {
    // Creates the missing parent folders, since proposals lie as deep as their golden files.
    // Opening for output empties an existing file, so a second write to a path replaces the first.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  e2e::ProgramRun review(std::vector<std::string> args, bool with_project = true,
                         std::map<std::string, std::optional<std::string>> env = {}) const {
    // `with_project` is false where the test supplies its own `--project` or needs the arguments
    // to arrive exactly as written.
    if (with_project) {
      args.push_back("--project");
      args.push_back(project);
    }
    e2e::ProgramOptions options;
    options.env = std::move(env);
    // The project's own pending folder unless a test names one, not the runs' scratch one.
    options.env.emplace("GOLDEN_PENDING_DIR", std::nullopt);
    // Bounds each run, so a program that waits for input can't hold up the tests without end.
    options.time_limit = std::chrono::seconds(60);
    return e2e::run_program(test_programs::golden_review, args, options);
  }

  std::vector<std::string> pending_files() const { return files_below(pending); }

  // The files below `dir`, relative to it, sorted; the suites' records of their golden folders
  // left out.
  std::vector<std::string> files_below(const std::string& dir) const {
    std::vector<std::string> files;
    // A folder nobody has written to counts as empty; iterating over it would throw.
    if (!exists(dir)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      // Forward slashes on every platform, as the prefix test and the expected lists are written
      // with them.
      const std::string relative = entry.path().lexically_relative(dir).generic_string();
      if (entry.is_regular_file() && !relative.starts_with(".golden-folders/")) files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // These three are initialised in the order they are declared, and each path is built from the
  // member before it, so they can't be reordered.
  const platform::test_support::ScratchDirectory scratch;
  const std::string project = scratch.str() + "/project";
  const std::string pending = project + "/build/golden-pending";
};

// One proposal of each action plus a stale one. They are made in a different order from the one
// expected, since the listing is sorted by golden file: edited, gone, list, new.
TEST_F(GoldenReview, ListNamesEachProposalWithItsActionCaseAndStaleness) {
  golden("tests/golden/gone.exitcode", "0\n");
  golden("tests/golden/edited.stdout", "edited by hand\n");
  change("tests/golden/list.stdout", "golden_list", "one\n", "one\ntwo\n");
  propose("tests/golden/new.stdout", "golden_new", "create", "new\n");
  propose("tests/golden/gone.exitcode", "", "delete", std::nullopt);  // a file no case used
  // The base is the hash of `before\n` while the file holds `edited by hand\n`, so this proposal
  // is stale from the start without a second write.
  propose("tests/golden/edited.stdout", "golden_edited", "change", "x\n", platform::sha256_hex("before\n"));

  const e2e::ProgramRun listed = review({"list"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  // With an empty case name the suite alone is named: `by golden_zix` and not `by ... in
  // golden_zix`. A stale proposal is still listed and leaves the exit status at 0.
  EXPECT_EQ(listed.out,
            "change tests/golden/edited.stdout by golden_edited in golden_zix on linux, stale\n"
            "delete tests/golden/gone.exitcode by golden_zix on linux\n"
            "change tests/golden/list.stdout by golden_list in golden_zix on linux\n"
            "create tests/golden/new.stdout by golden_new in golden_zix on linux\n");

  // A JSON line repeats the six fields of the meta file in their order and adds three that
  // golden-review works out itself: the path of the proposed file, `stale` and `conflict`. With
  // one folder nothing can conflict, so that field is fixed here.
  const auto line = [&](const std::string& case_name, const std::string& golden, const std::string& action,
                        const std::string& sha256, bool stale) {
    return "{\"case\": \"" + case_name + "\", \"golden\": \"" + golden + "\", \"action\": \"" + action +
           "\", \"sha256\": \"" + sha256 + "\", \"platform\": \"linux\", \"suite\": \"golden_zix\", \"proposal\": \"" +
           json_path(pending + "/" + golden) + "\", \"stale\": " + (stale ? "true" : "false") + ", \"conflict\": false}\n";
  };
  const e2e::ProgramRun json = review({"list", "--json"});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  // The hashes are those the proposals were made against. For edited.stdout that is `before\n` and
  // not what the file holds now, and a creation shows `absent`.
  EXPECT_EQ(json.out,
            line("golden_edited", "tests/golden/edited.stdout", "change", platform::sha256_hex("before\n"), true) +
                line("", "tests/golden/gone.exitcode", "delete", platform::sha256_hex("0\n"), false) +
                line("golden_list", "tests/golden/list.stdout", "change", platform::sha256_hex("one\n"), false) +
                line("golden_new", "tests/golden/new.stdout", "create", "absent", false));
}

// The pending folder doesn't even exist here, and that is no error. The JSON form prints nothing
// at all, so a program that reads it line by line gets no records instead of a sentence to parse.
TEST_F(GoldenReview, AnEmptyFolderHasNoProposals) {
  const e2e::ProgramRun listed = review({"list"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(listed.out, "no proposals\n");
  EXPECT_EQ(review({"list", "--json"}).out, "");
}

TEST_F(GoldenReview, DiffShowsEachProposalEscapedAsTheFailureDiffsAre) {
  // One input for several rules: a carriage return in an unchanged line, a tab, an escape
  // character and the byte FF in the new line, and no newline at the end of the proposal.
  change("tests/golden/list.stdout", "golden_list", "recvr\r\nsame\nold\n", "recvr\r\nsame\n\ttab \x1b[2J\xff");
  change("tests/golden/other.txt", "golden_other", "a\n", "b\n");

  // The filter is a part of the names golden_list and list.stdout and of neither name of the
  // second proposal, so one diff is left.
  const e2e::ProgramRun shown = review({"diff", "list"});
  EXPECT_EQ(shown.exit_status, 0) << shown.err;
  // Three lines on each side, hence `-1,3 +1,3`. Unprintable bytes appear as visible text in
  // unchanged lines as well as in added ones, so the `\r` of the first line shows although it
  // doesn't differ. The last row belongs to the added line, which ends without a newline.
  EXPECT_EQ(shown.out,
            "--- tests/golden/list.stdout (golden)\n"
            "+++ tests/golden/list.stdout (proposed by golden_list in golden_zix on linux)\n"
            "@@ -1,3 +1,3 @@\n"
            " recvr\\r\n"
            " same\n"
            "-old\n"
            "+\\ttab \\x1B[2J\\xFF\n"
            "\\ No newline at end of file\n");

  const e2e::ProgramRun both = review({"diff"});
  EXPECT_EQ(both.exit_status, 0) << both.err;
  // Without a filter every proposal is shown, and the first diff comes out byte for byte as it did
  // when it was asked for alone.
  EXPECT_EQ(both.out, shown.out +
                          "--- tests/golden/other.txt (golden)\n"
                          "+++ tests/golden/other.txt (proposed by golden_other in golden_zix on linux)\n"
                          "@@ -1 +1 @@\n"
                          "-a\n"
                          "+b\n");
}

// Both edge forms of a hunk: a deletion ends in `+0,0` and a creation starts from `-0,0`. The
// headers differ too, with `(deleted by` in the first and `(absent)` in place of `(golden)` in the
// second.
TEST_F(GoldenReview, DiffOfACreationAndADeletion) {
  golden("tests/golden/gone.txt", "bye\n");
  propose("tests/golden/new.txt", "golden_new", "create", "hi\n");
  propose("tests/golden/gone.txt", "golden_gone", "delete", std::nullopt);
  const e2e::ProgramRun shown = review({"diff"});
  EXPECT_EQ(shown.exit_status, 0) << shown.err;
  EXPECT_EQ(shown.out,
            "--- tests/golden/gone.txt (golden)\n"
            "+++ tests/golden/gone.txt (deleted by golden_gone in golden_zix on linux)\n"
            "@@ -1 +0,0 @@\n"
            "-bye\n"
            "--- tests/golden/new.txt (absent)\n"
            "+++ tests/golden/new.txt (proposed by golden_new in golden_zix on linux)\n"
            "@@ -0,0 +1 @@\n"
            "+hi\n");
}

#ifndef _WIN32
// (Under Wine standard output is no console, so there --color always has nothing to colour with.)
TEST_F(GoldenReview, ColourAlwaysOrNeverAsAsked) {
  change("tests/golden/a.txt", "golden_a", "a\n", "b\n");
  const e2e::ProgramRun coloured = review({"diff", "--color", "always"}, true, {{"TERM", "xterm"}});
  EXPECT_EQ(coloured.exit_status, 0) << coloured.err;
  // The removed line is found unbroken, so no colour code stands between its minus sign and its
  // newline. Comparing with a run without the option then shows that codes were added elsewhere.
  EXPECT_NE(coloured.out.find("-a\n"), std::string::npos) << coloured.out;
  EXPECT_NE(coloured.out, review({"diff"}).out);
  // TERM is the same as in the coloured run, so the option alone accounts for the missing escape
  // characters.
  const e2e::ProgramRun never = review({"diff", "--color", "never"}, true, {{"TERM", "xterm"}});
  EXPECT_EQ(never.out.find('\x1b'), std::string::npos) << never.out;
}
#endif

TEST_F(GoldenReview, AcceptAllCarriesOutEveryProposalAndRemovesIt) {
  golden("tests/golden/gone.txt", "bye\n");
  change("tests/golden/list.stdout", "golden_list", "one\n", "one\ntwo\n");
  // The folder `sub` doesn't exist in the project, so accepting this creation has to make it
  // first.
  propose("tests/golden/sub/new.txt", "golden_new", "create", "new\n");
  propose("tests/golden/gone.txt", "golden_gone", "delete", std::nullopt);

  // The lines follow the golden files' paths, not the order in which the proposals were made
  // above.
  expect_ran(review({"accept", "--all"}), 0,
             "accepted: delete tests/golden/gone.txt\n"
             "accepted: change tests/golden/list.stdout\n"
             "accepted: create tests/golden/sub/new.txt\n",
             "");
  EXPECT_EQ(golden_text("tests/golden/list.stdout"), "one\ntwo\n");
  EXPECT_EQ(golden_text("tests/golden/sub/new.txt"), "new\n");
  EXPECT_FALSE(exists(project + "/tests/golden/gone.txt"));
  EXPECT_EQ(pending_files(), std::vector<std::string>{});
  EXPECT_EQ(review({"list"}).out, "no proposals\n");
}

// Stale: the golden file was edited by hand, or made, since the run that proposed it.
TEST_F(GoldenReview, AStaleProposalIsRefusedNamingTheCaseAndTheHandEditStays) {
  // All three proposals are current when they are made. The two writes that follow turn two of
  // them stale in different ways: list.stdout no longer has the recorded hash, and new.txt exists
  // although its record says `absent`.
  change("tests/golden/list.stdout", "golden_list", "one\n", "one\ntwo\n");
  change("tests/golden/other.txt", "golden_other", "a\n", "b\n");
  propose("tests/golden/new.txt", "golden_new", "create", "new\n");
  golden("tests/golden/list.stdout", "one, edited by hand\n");
  golden("tests/golden/new.txt", "made meanwhile\n");

  // A stale proposal holds back only itself: other.txt is accepted in the same run. The exit
  // status is 1, unlike the 2 of the tests below in which one bad entry keeps the whole command
  // from changing anything.
  expect_ran(review({"accept", "--all"}), 1, "accepted: change tests/golden/other.txt\n",
             "refused: tests/golden/list.stdout changed since the run that proposed it: run the case golden_list "
             "of golden_zix again\n"
             "refused: tests/golden/new.txt changed since the run that proposed it: run the case golden_new of "
             "golden_zix again\n");
  EXPECT_EQ(golden_text("tests/golden/list.stdout"), "one, edited by hand\n");
  EXPECT_EQ(golden_text("tests/golden/new.txt"), "made meanwhile\n");
  EXPECT_EQ(golden_text("tests/golden/other.txt"), "b\n");
  EXPECT_EQ(pending_files(), (std::vector<std::string>{"tests/golden/list.stdout", "tests/golden/list.stdout.meta",
                                                       "tests/golden/new.txt", "tests/golden/new.txt.meta"}));
}

TEST_F(GoldenReview, AFilterThatMatchesNothingSaysSoAndChangesNothing) {
  change("tests/golden/a.txt", "golden_a", "a\n", "b\n");
  // The three commands can share one setup because none of them may change it, which the checks
  // after the loop confirm.
  for (const char* command : {"accept", "reject", "diff"}) {
    SCOPED_TRACE(command);
    // `golden_a` does match a proposal, yet nothing is done for it: one filter without a match
    // stops the whole command, and the message names only that filter.
    expect_ran(review({command, "golden_a", "nothing_like_it"}), 1, "",
               "error: no proposal matches `nothing_like_it`\n");
  }
  EXPECT_EQ(golden_text("tests/golden/a.txt"), "a\n");
  EXPECT_EQ(pending_files(), (std::vector<std::string>{"tests/golden/a.txt", "tests/golden/a.txt.meta"}));
}

TEST_F(GoldenReview, RejectRemovesTheProposalsAndLeavesTheGoldenFiles) {
  change("tests/golden/a.txt", "golden_a", "a\n", "x\n");
  change("tests/golden/b.txt", "golden_b", "b\n", "y\n");
  // Chosen by case name, where the output names the golden file. The second proposal stays until
  // `--all` takes it.
  const e2e::ProgramRun rejected = review({"reject", "golden_a"});
  EXPECT_EQ(rejected.exit_status, 0) << rejected.err;
  EXPECT_EQ(rejected.out, "rejected: tests/golden/a.txt\n");
  EXPECT_EQ(golden_text("tests/golden/a.txt"), "a\n");
  EXPECT_EQ(pending_files(), (std::vector<std::string>{"tests/golden/b.txt", "tests/golden/b.txt.meta"}));
  EXPECT_EQ(review({"reject", "--all"}).out, "rejected: tests/golden/b.txt\n");
  EXPECT_EQ(pending_files(), std::vector<std::string>{});
}

TEST_F(GoldenReview, FromSeveralFoldersIdenticalProposalsCountOnceDifferentOnesAreRefusedAndShown) {
  // Both golden files exist before the proposals, so the two folders record the same hash for each
  // file and differ only where a test line says so: in the platform, and for split.txt in the
  // content.
  golden("tests/golden/same.txt", "old\n");
  golden("tests/golden/split.txt", "old\n");
  const std::string linux_dir = scratch.str() + "/ci-linux";
  const std::string windows_dir = scratch.str() + "/ci-windows";
  propose("tests/golden/same.txt", "golden_same", "change", "new\n", std::nullopt, linux_dir, "linux");
  propose("tests/golden/same.txt", "golden_same", "change", "new\n", std::nullopt, windows_dir, "windows");
  // The two platforms' versions differ in their text and in the line ending, `\n` against `\r\n`.
  propose("tests/golden/split.txt", "golden_split", "change", "lf\n", std::nullopt, linux_dir, "linux");
  propose("tests/golden/split.txt", "golden_split", "change", "crlf\r\n", std::nullopt, windows_dir, "windows");

  const e2e::ProgramRun listed = review({"list", "--from", linux_dir, "--from", windows_dir});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  // Equal proposals are merged into one entry that names both origins, separated by `;`, and both
  // folders. Differing ones keep a line each, marked as conflicting, and listing them is still no
  // failure.
  EXPECT_EQ(listed.out,
            "change tests/golden/same.txt by golden_same in golden_zix on linux; golden_same in golden_zix on "
            "windows from " +
                linux_dir + ", " + windows_dir +
                "\n"
                "change tests/golden/split.txt by golden_split in golden_zix on linux from " +
                linux_dir +
                ", conflicting\n"
                "change tests/golden/split.txt by golden_split in golden_zix on windows from " +
                windows_dir + ", conflicting\n");

  // The header names platform and folder, which along with the added line is all that tells the
  // two diffs of split.txt apart.
  const auto split_diff = [](const std::string& platform, const std::string& folder, const std::string& line) {
    return "--- tests/golden/split.txt (golden)\n"
           "+++ tests/golden/split.txt (proposed by golden_split in golden_zix on " +
           platform + ") from " + folder + "\n@@ -1 +1 @@\n-old\n+" + line + "\n";
  };
  // The conflict stops split.txt alone, so same.txt is accepted in the same run. The carriage
  // return of the second version is expected as the two characters `\r`, because diffs show it
  // escaped.
  expect_ran(review({"accept", "--all", "--from", linux_dir, "--from", windows_dir}), 1,
             std::string("accepted: change tests/golden/same.txt\n"
                         "tests/golden/split.txt: the folders propose different content, each shown below\n") +
                 split_diff("linux", linux_dir, "lf") + split_diff("windows", windows_dir, "crlf\\r"),
             "refused: tests/golden/split.txt: the folders propose different content\n");
  EXPECT_EQ(golden_text("tests/golden/same.txt"), "new\n");
  EXPECT_EQ(golden_text("tests/golden/split.txt"), "old\n");
  // Accepting same.txt removed its proposal from both folders, though it counted as one; the
  // refused file keeps its proposal in both.
  const std::vector<std::string> left = {"tests/golden/split.txt", "tests/golden/split.txt.meta"};
  EXPECT_EQ(files_below(linux_dir), left);
  EXPECT_EQ(files_below(windows_dir), left);
}

TEST_F(GoldenReview, BadMetaFilesAreNamedAndNothingIsChanged) {
  // A sound proposal among the bad ones, there to show that it isn't carried out either.
  change("tests/golden/a.txt", "golden_a", "a\n", "b\n");
  // Three different faults: this JSON object is never closed, the next one names a path that
  // leaves the project, and the last proposes a creation without the file that should hold its
  // content.
  write_at(pending + "/tests/golden/broken.txt.meta", "{\"case\": \"golden_broken\"");
  write_at(pending + "/escape.meta",
           "{\"case\": \"c\", \"golden\": \"../outside.txt\", \"action\": \"create\", \"sha256\": \"absent\", "
           "\"platform\": \"linux\", \"suite\": \"s\"}\n");
  propose("tests/golden/missing.txt", "golden_missing", "create", std::nullopt);

  // All the faults are reported in one run, in order of path, and not just the first. Each message
  // names the file concerned: the meta file for the first two, the absent content file for the
  // third.
  expect_ran(review({"accept", "--all"}), 2, "",
             "error: " + pending +
                 "/escape.meta: the golden file \"../outside.txt\" is not a path inside the project\n"
                 "error: " +
                 pending +
                 "/tests/golden/broken.txt.meta: no `,` or `}` after the value of \"case\"\n"
                 "error: " +
                 pending +
                 "/tests/golden/missing.txt: missing, though its meta file proposes it\n"
                 "nothing was changed\n");
  EXPECT_EQ(golden_text("tests/golden/a.txt"), "a\n");
  EXPECT_TRUE(exists(pending + "/tests/golden/a.txt.meta"));
}

// What golden-review may touch: golden files inside the golden folders that the proposing suites
// recorded, reached without following a link, and regular files only. Each escape below is
// refused before anything changes, naming the file.
TEST_F(GoldenReview, AGoldenFolderThatIsALinkIsNeverFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine cannot create symbolic links";
#else
  // The link stands inside the golden folder and leads out of the project. One proposal would
  // delete a file behind it and the other would create one there, so both kinds of change are
  // covered.
  const std::string outside = scratch.str() + "/outside";
  fs::create_directories(outside);
  scratch.write("outside/victim.txt", "keep me\n");
  fs::create_directory_symlink(outside, fs::path(project) / "tests" / "golden" / "evil");
  // The bases given here agree with what lies behind the link, the hash of victim.txt and
  // `absent`, so staleness can't be the ground for the refusal.
  propose("tests/golden/evil/victim.txt", "golden_victim", "delete", std::nullopt, platform::sha256_hex("keep me\n"));
  propose("tests/golden/evil/planted.txt", "golden_planted", "create", "planted\n", "absent");

  // diff and list change nothing but are refused as well, since they too would have to look
  // through the link to judge the proposals.
  for (const char* command : {"accept", "diff", "list"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command};
    if (std::string(command) == "accept") args.push_back("--all");
    // The same line twice: there is one for each proposal, and both paths are stopped at the same
    // link. The message names the link and not the golden file below it.
    expect_ran(review(args), 2, "",
               "error: " + project + "/tests/golden/evil: is a link, not a folder\n"
               "error: " + project + "/tests/golden/evil: is a link, not a folder\n"
               "nothing was changed\n");
  }
  EXPECT_EQ(file_text(outside + "/victim.txt"), "keep me\n");
  EXPECT_FALSE(exists(outside + "/planted.txt"));
#endif
}

// Lying inside the project isn't enough. propose records `tests/golden` as the folder of
// golden_zix, and CMakeLists.txt is outside it; a.txt is inside and would be accepted if it stood
// alone.
TEST_F(GoldenReview, AProposalForAFileOutsideTheSuitesGoldenFoldersIsRefused) {
  golden("CMakeLists.txt", "project(real)\n");
  golden("tests/golden/a.txt", "a\n");
  propose("CMakeLists.txt", "golden_build", "change", "project(evil)\n");
  propose("tests/golden/a.txt", "golden_a", "change", "b\n");
  // A suite that recorded no golden folder at all proposes nothing either.
  const std::string unrecorded = "{\"case\": \"c\", \"golden\": \"tests/golden/b.txt\", \"action\": \"create\", "
                                 "\"sha256\": \"absent\", \"platform\": \"linux\", \"suite\": \"other_suite\"}\n";
  // Written by hand because propose names golden_zix as the suite and records its folder. This
  // proposal thus lacks a record for other_suite, even though its path lies in a folder that
  // another suite did record.
  write_at(pending + "/tests/golden/b.txt.meta", unrecorded);
  write_at(pending + "/tests/golden/b.txt", "b\n");

  expect_ran(review({"accept", "--all"}), 2, "",
             "error: " + pending +
                 "/CMakeLists.txt.meta: the golden file \"CMakeLists.txt\" lies in no golden folder of the suite "
                 "golden_zix\n"
                 "error: " + pending +
                 "/tests/golden/b.txt.meta: the suite other_suite recorded no golden folders (.golden-folders/"
                 "other_suite is missing)\n"
                 "nothing was changed\n");
  EXPECT_EQ(golden_text("CMakeLists.txt"), "project(real)\n");
  EXPECT_EQ(golden_text("tests/golden/a.txt"), "a\n");
  EXPECT_FALSE(exists(project + "/tests/golden/b.txt"));
}

// The three cases differ in which side is at fault: for a.txt it is the proposal that is a link,
// while linked.txt and folder.txt are a link and a folder where the golden file should be.
TEST_F(GoldenReview, AProposalOrGoldenFileThatIsNoRegularFileIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine cannot create symbolic links";
#else
  scratch.write("secret.txt", "a secret\n");
  change("tests/golden/a.txt", "golden_a", "a\n", "placeholder\n");
  // The ordinary file that change wrote has to go first, as a link can't be created over an
  // existing path.
  fs::remove(pending + "/tests/golden/a.txt");
  fs::create_symlink(scratch.str() + "/secret.txt", pending + "/tests/golden/a.txt");
  golden("tests/golden/linked_target.txt", "x\n");
  // Proposed before the link is made, so that propose finds no file and records `absent`.
  propose("tests/golden/linked.txt", "golden_linked", "create", "new\n");
  fs::create_symlink(project + "/tests/golden/linked_target.txt", project + "/tests/golden/linked.txt");
  fs::create_directories(project + "/tests/golden/folder.txt");
  // The base is given because a folder already stands at this path: propose would take it for an
  // existing golden file and try to hash it.
  propose("tests/golden/folder.txt", "golden_folder", "create", "new\n", "absent");

  // Sorted by golden file. The paths start with the pending folder or the project, according to
  // where the wrong kind of file was found.
  expect_ran(review({"accept", "--all"}), 2, "",
             "error: " + pending + "/tests/golden/a.txt: is a link, not a regular file\n"
             "error: " + project + "/tests/golden/folder.txt: is not a regular file\n"
             "error: " + project + "/tests/golden/linked.txt: is a link, not a regular file\n"
             "nothing was changed\n");
  EXPECT_EQ(golden_text("tests/golden/a.txt"), "a\n");
  EXPECT_EQ(golden_text("tests/golden/linked_target.txt"), "x\n");
  EXPECT_TRUE(fs::is_symlink(project + "/tests/golden/linked.txt"));
#endif
}

// A meta file's fields reach the terminal escaped as a tool's text is: no NUL, ESC or BEL raw.
TEST_F(GoldenReview, MetaFieldsAreShownEscaped) {
  golden("tests/golden/a.txt", "a\n");
  // The doubled backslashes put JSON escapes into the file, not the characters themselves. They
  // turn into NUL, ESC and BEL only when golden-review parses the fields, so the file is valid
  // JSON.
  const std::string meta = "{\"case\": \"c\\u0000\\u001b[2J\\u0007\", \"golden\": \"tests/golden/a.txt\", "
                           "\"action\": \"change\", \"sha256\": \"" + platform::sha256_hex("a\n") +
                           "\", \"platform\": \"linux\\u001b]0;x\\u0007\", \"suite\": \"golden_zix\"}\n";
  // Called for the proposed content and the folder record; its meta file is overwritten at once by
  // the text above, so the name `unused` never appears.
  propose("tests/golden/a.txt", "unused", "change", "b\n");
  write_at(pending + "/tests/golden/a.txt.meta", meta);

  const e2e::ProgramRun listed = review({"list"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(listed.out, "change tests/golden/a.txt by c\\x00\\x1B[2J\\x07 in golden_zix on linux\\x1B]0;x\\x07\n");
  const e2e::ProgramRun json = review({"list", "--json"});
  EXPECT_NE(json.out.find("\"case\": \"c\\u0000\\u001b[2J\\u0007\""), std::string::npos) << json.out;
  const e2e::ProgramRun shown = review({"diff"});
  EXPECT_NE(shown.out.find("(proposed by c\\x00\\x1B[2J\\x07 in golden_zix on linux\\x1B]0;x\\x07)\n"),
            std::string::npos)
      << shown.out;
  // Looks for the raw bytes in all three outputs. The search goes by character and covers the
  // string's full length, so it finds a NUL as well.
  for (const e2e::ProgramRun* run : {&listed, &json, &shown}) {
    for (const char raw : {'\0', '\x1b', '\x07'}) EXPECT_EQ(run->out.find(raw), std::string::npos) << run->out;
  }
}

// Proposals are written and deleted in the pending folder at the golden files' paths: one in the
// source tree or in a golden folder would overwrite them, and is refused before anything changes.
TEST_F(GoldenReview, APendingFolderInTheSourceTreeOrAGoldenFolderIsRefused) {
  // An ordinary proposal in the default folder, which must still be there at the end: the refusals
  // may not touch that folder either.
  change("tests/golden/a.txt", "golden_a", "a\n", "b\n");
  // Golden folders get a message of their own, though `tests/golden` lies in the source tree too,
  // so that check decides first.
  const struct {
    std::string folder;
    std::string error;
  } table[] = {
      {project, " lies in the source tree of the project "},
      {project + "/tests", " lies in the source tree of the project "},
      {project + "/tests/golden", " lies in the golden folder "},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.folder);
    // The folder's own record names the golden folder, as a suite proposing there would write it.
    write_at(row.folder + "/.golden-folders/golden_zix", "tests/golden\n");
    // Both ways of naming a folder are tried, `--pending` with reject and `--from` with accept, as
    // each command would remove files from the folder it was given.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"reject", "--all", "--pending", row.folder},
                                                 std::vector<std::string>{"accept", "--all", "--from", row.folder}}) {
      const e2e::ProgramRun refused = review(args);
      EXPECT_EQ(refused.exit_status, 2) << refused.err;
      EXPECT_EQ(refused.out, "");
      // Only the start and the end are compared. The part between them, which gives the project
      // and the reason, is checked in full by the test with the link below.
      EXPECT_TRUE(refused.err.starts_with("error: the pending folder " + row.folder + row.error)) << refused.err;
      EXPECT_TRUE(refused.err.ends_with("\nnothing was changed\n")) << refused.err;
    }
  }
  EXPECT_EQ(golden_text("tests/golden/a.txt"), "a\n");
  EXPECT_EQ(pending_files(), (std::vector<std::string>{"tests/golden/a.txt", "tests/golden/a.txt.meta"}));
}

#ifndef _WIN32
TEST_F(GoldenReview, APendingFolderReachingIntoTheProjectThroughALinkIsRefused) {
  change("tests/golden/a.txt", "golden_a", "a\n", "b\n");
  const std::string link = scratch.str() + "/looks-outside";
  // The link's own path lies outside the project, so comparing the path as written would let it
  // pass; it has to be resolved first.
  fs::create_directory_symlink(project + "/tests", link);
  const e2e::ProgramRun refused = review({"reject", "--all", "--pending", link});
  EXPECT_EQ(refused.exit_status, 2);
  // The message names the folder as it was given, not where the link leads. The words about a
  // build folder mark the exception under which the default build/golden-pending is allowed inside
  // the project.
  EXPECT_EQ(refused.err, "error: the pending folder " + link + " lies in the source tree of the project " + project +
                             " (outside a build folder): proposals there would overwrite the project's files\n"
                             "nothing was changed\n");
}
#endif

TEST_F(GoldenReview, AMissingProjectIsAnError) {
  const std::string missing = scratch.str() + "/no-such-project";
  // The helper adds no `--project` here, since the call carries its own.
  const e2e::ProgramRun listed = review({"list", "--project", missing}, false);
  EXPECT_EQ(listed.exit_status, 2);
  EXPECT_EQ(listed.err, "error: the project folder " + missing + " does not exist\n");
}

TEST_F(GoldenReview, ThePendingFolderComesFromTheOptionThenTheVariable) {
  golden("tests/golden/a.txt", "a\n");
  const std::string elsewhere = scratch.str() + "/elsewhere";
  propose("tests/golden/a.txt", "golden_a", "change", "b\n", std::nullopt, elsewhere);
  // Checked first to show that the default folder holds nothing, so what the next two runs list
  // can only come from the folder named by the option or by the variable.
  EXPECT_EQ(review({"list"}).out, "no proposals\n");
  EXPECT_EQ(review({"list", "--pending", elsewhere}).out,
            "change tests/golden/a.txt by golden_a in golden_zix on linux\n");
  EXPECT_EQ(review({"list"}, true, {{"GOLDEN_PENDING_DIR", elsewhere}}).out,
            "change tests/golden/a.txt by golden_a in golden_zix on linux\n");
}

TEST_F(GoldenReview, ABadCommandLineSaysWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } table[] = {
      {{}, "no command given (see --help)"},
      {{"lsit"}, "unknown command `lsit` (see --help)"},
      {{"list", "--frobnicate"}, "unknown option `--frobnicate` (see --help)"},
      {{"accept"}, "accept takes either filters or --all"},
      {{"reject", "a", "--all"}, "reject takes either filters or --all"},
      {{"reject", "--all", "--from", "x"}, "--from goes with list, diff and accept only"},
      {{"diff", "--json"}, "--json goes with list only"},
      {{"list", "a"}, "`a`: list takes no filters"},
      {{"list", "--from"}, "--from needs a value"},
      {{"diff", "--color", "sometimes"}, "--color takes auto, always or never, not `sometimes`"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.error);
    // Nothing may be appended to these arguments. With `--project` after it, a final `--from`
    // would take that word as its value, and the first row would no longer be an empty command
    // line.
    expect_ran(review(row.args, false), 2, "", "error: " + row.error + "\n");
  }
  const e2e::ProgramRun help = review({"--help"}, false);
  // Help needs no project and is a success: status 0, with the text on standard output, where the
  // errors above go to standard error.
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.out.starts_with("golden-review: review the golden files that failing golden checks proposed\n"))
      << help.out;
  EXPECT_NE(help.out.find("\nExit status:\n  0  done\n"), std::string::npos) << help.out;
}

TEST_F(GoldenReview, ReviewWithoutATerminalPrintsTheCommandsAndFails) {
  change("tests/golden/a.txt", "golden_a", "a\n", "b\n");
  // The program is started here without a terminal to read keys from, so it can't ask about each
  // proposal. It fails with status 1 and names the commands that do the same work without asking.
  expect_ran(review({"review"}), 1, "",
             "error: review needs a terminal to read keys from; without one, use:\n"
             "  golden-review list                       the proposals\n"
             "  golden-review diff [FILTER...]           their diffs\n"
             "  golden-review accept (FILTER...|--all)   carry them out\n"
             "  golden-review reject (FILTER...|--all)   throw them away\n");
  EXPECT_EQ(golden_text("tests/golden/a.txt"), "a\n");
}

#ifndef _WIN32
TEST_F(GoldenReview, TheProjectIsTheNearestFolderWithGitFromTheCurrentOne) {
  change("tests/golden/a.txt", "golden_a", "a\n", "b\n");
  // Built by hand because review has no parameter for the working directory. The pending variable
  // has to be taken out here too, or the runs would look in another folder than the project's own.
  e2e::ProgramOptions options;
  options.env["GOLDEN_PENDING_DIR"] = std::nullopt;
  // Two levels below the project, so the search has to climb from tests/golden to the folder that
  // holds .git.
  options.working_directory = project + "/tests/golden";
  options.time_limit = std::chrono::seconds(60);
  const e2e::ProgramRun listed = e2e::run_program(test_programs::golden_review, {"list"}, options);
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(listed.out, "change tests/golden/a.txt by golden_a in golden_zix on linux\n");

  // The parent of the project: its .git now lies below the starting point, where an upward search
  // doesn't look. The test relies on no folder above the scratch directory holding a .git.
  options.working_directory = scratch.str();
  const e2e::ProgramRun outside = e2e::run_program(test_programs::golden_review, {"list"}, options);
  EXPECT_EQ(outside.exit_status, 2);
  EXPECT_EQ(outside.err, "error: no project found: no folder from " + scratch.str() +
                             " up holds .git; name it with --project DIR\n");
}
#endif

}  // namespace
