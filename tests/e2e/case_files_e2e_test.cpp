// Cases written as files, end to end: the golden suite built against a fixture project
// directory (golden_zix_relocated) finds the case files that a test writes beside a copy of
// the golden files, with no build in between, and runs them with the stand-in tool.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "golden_test_programs.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "tests/support/case_file_suite.h"
#include "tests/support/case_file_texts.h"
#include "tests/support/golden_suite_runs.h"
#include "tests/support/lines.h"

namespace e2e {
namespace {


// Adds nothing to CaseFileSuite except a suite name of its own. The tests write files with put,
// start the suite with run, and read the report through expect, failure and recorded. File names
// leave out the "golden_" prefix that the case names on the command line need.
class CaseFiles : public CaseFileSuite {};

// The first step only prepares the home, and its result is ignored. That leaves one judged step
// with two checks, so a case with this text has exactly two golden files, `.exitcode` and
// `.stdout`.
constexpr const char* setup_then_list = R"([[step]]
args = ["setup", "barid"]
ignore_result = true

[[step]]
args = ["list"]
check = ["exitcode", "stdout"]
)";

TEST_F(CaseFiles, AnUpdateRunWritesTheGoldenFilesAndTheNextRunPassesWithoutABuild) {
  // Counted before the new file exists, so the check at the end holds however many other cases the
  // suite has.
  const std::size_t cases_before = listed().size();
  put("setup_then_list.case.toml", setup_then_list);
  const CaseRun updated = run({"--exact", "golden_setup_then_list"}, {{"GOLDEN_UPDATE", "1"}});
  updated.expect({{"setup_then_list", "ok"}});
  EXPECT_TRUE(updated.run.out.ends_with("\n\ngolden files written: 2 (review them with git diff)\n")) << updated.run.out;
  EXPECT_EQ(golden("setup_then_list.exitcode"), "0\n");
  EXPECT_EQ(golden("setup_then_list.stdout"), "barid\n");
  // Update mode never touches the case file itself.
  EXPECT_EQ(golden("setup_then_list.case.toml"), setup_then_list);

  // Without GOLDEN_UPDATE this run compares against the files just written, and so proves that the
  // recorded result can be reproduced.
  run({"--exact", "golden_setup_then_list"}).expect({{"setup_then_list", "ok"}});
  // From here on this variable hides the fixture's listed() function, which the count above had to
  // call first.
  const ProgramRun listed = list();
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_TRUE(listed.out.ends_with("\n" + std::to_string(cases_before + 1) + " tests, 0 benchmarks\n")) << listed.out;
  EXPECT_NE(listed.out.find("golden_setup_then_list: test\n"), std::string::npos) << listed.out;
}

TEST_F(CaseFiles, StandardInputReachesTheToolWithNoShellOnTheSearchPath) {
  // No check of standard output is needed to see that the input arrived: the expected tree holds
  // an inbox file with the delivered line.
  put("deliver_line.case.toml", std::string(test_support::deliver_line_case));
  put("deliver_line.exitcode", "0\n");
  put("deliver_line.out/.vdq/zixery/barid/inbox", "me: hello world\n");
  put("deliver_line.out/.vdq/zixery/barid/ready", "");
  // The directory exists but is empty, so no program can be found by name through PATH. The case
  // passes only if its input is delivered without starting a shell that way.
  const std::string empty_path = working_dir_.path() + "/no programs here";
  fs::create_directories(empty_path);
  run({"--exact", "golden_deliver_line"}, {{"PATH", empty_path}}).expect({{"deliver_line", "ok"}});
}

TEST_F(CaseFiles, AnOutputTreeMissingACreatedFileAndAnUnknownKeyFailOnlyTheirOwnCases) {
  // The setup step creates `ready`, while tree.out holds only a file that is never made. The
  // comparison therefore fails in both directions: one file missing from the home and one not
  // expected there.
  put("tree.case.toml", "[[step]]\nargs = [\"setup\", \"barid\"]\n");
  put("tree.exitcode", "0\n");
  put("tree.out/.vdq/zixery/barid/listener-that-is-not-made", "");
  put("unknown.case.toml", "[[step]]\nargs = [\"list\"]\n\nfrobnicate = true\n");
  put("unknown.exitcode", "0\n");
  // Run without a filter, so the map below has to account for the specified cases too; they must
  // still pass beside the two bad files.
  const CaseRun suite = run({});
  std::map<std::string, std::string> results = {{"tree", "FAILED"}, {"unknown", "FAILED"}};
  for (const std::string& name : specified_cases) results[name] = "ok";
  suite.expect(results);
  EXPECT_EQ(suite.failure("unknown"), "tests/golden/zix/unknown.case.toml:4:1: unknown key `step.frobnicate`");
  // The report must place the failure in the case file, at the line and column of the unknown key.
  EXPECT_NE(suite.report.failure_blocks.at("golden_unknown").find(") panicked at tests/golden/zix/unknown.case.toml:4:1:\n"),
            std::string::npos)
      << suite.report.failure_blocks.at("golden_unknown");
  // Tree mismatches are recorded at 1:1, where the case's only `[[step]]` stands.
  EXPECT_EQ(suite.recorded("tree"),
            (Names{"tests/golden/zix/tree.case.toml:1:1:\n"
                   "tree: `.vdq/zixery/barid/listener-that-is-not-made` of tree.out is missing from the home",
                   "tests/golden/zix/tree.case.toml:1:1:\n"
                   "tree: `.vdq/zixery/barid/ready` was created by the steps and is not in tree.out (nor matched by "
                   "`out_ignore`)"}));
}

TEST_F(CaseFiles, AnUnmetConditionIsReportedIgnoredWithItsReason) {
  put("needs_variable.case.toml", "requires = [\"env:SOME_UNSET_VARIABLE\"]\n[[step]]\nargs = [\"list\"]\n");
  // std::nullopt stands for a variable that is not set, so the outcome does not depend on the
  // environment the tests are started in.
  const CaseRun suite = run({"--exact", "golden_needs_variable"}, {{"SOME_UNSET_VARIABLE", std::nullopt}});
  EXPECT_EQ(suite.run.exit_status, 0);
  EXPECT_NE(suite.run.out.find("\ntest golden_needs_variable ... ignored, requires env:SOME_UNSET_VARIABLE: "
                               "SOME_UNSET_VARIABLE is not set\n"),
            std::string::npos)
      << suite.run.out;
  EXPECT_NE(suite.run.out.find("0 passed; 0 failed; 1 ignored;"), std::string::npos) << suite.run.out;
}

TEST_F(CaseFiles, AHomePlaceholderMatchesTheSandboxHome) {
  // The placeholder works in both directions. In `[env]` it becomes the real path before the shell
  // prints it, and in the golden output below it stands for that same path.
  put("where.case.toml", "[env]\nPLACE = \"[HOME]/inner\"\n\n[[step]]\nshell = \"echo \\\"$HOME\\\"; echo \\\"$PLACE\\\"\"\n");
  put("where.exitcode", "0\n");
  put("where.stdout", "[HOME]\n[HOME]/inner\n");
  run({"--exact", "golden_where"}).expect({{"where", "ok"}});
  // Only the first line is now wrong. The placeholder matches the home itself, not any path that
  // happens to follow it.
  put("where.stdout", "[HOME]/other\n[HOME]/inner\n");
  run({"--exact", "golden_where"}).expect({{"where", "FAILED"}});
}

TEST_F(CaseFiles, TheNineSpecifiedCasesKeepTheirResultsBesideDataCases) {
  put("setup_then_list.case.toml", setup_then_list);
  put("setup_then_list.exitcode", "0\n");
  put("setup_then_list.stdout", "barid\n");
  // The whole run: every case the suite lists, the data case among them.
  const Names cases = listed();
  ASSERT_NE(std::find(cases.begin(), cases.end(), "golden_setup_then_list"), cases.end());
  std::map<std::string, std::string> results;
  // Drops the seven characters of "golden_", since expect takes names without the prefix:
  // "golden_setup" becomes "setup".
  for (const std::string& name : cases) results[name.substr(7)] = "ok";
  const CaseRun all = run({});
  all.expect(results);
  EXPECT_NE(all.run.out.find("\ntest result: ok. " + std::to_string(cases.size()) + " passed; 0 failed; 0 ignored;"),
            std::string::npos)
      << all.run.out;
  // When one case runs alone, the rest must be counted as filtered out; ten listed cases, for
  // example, give "9 filtered out".
  const std::string others_filtered = std::to_string(cases.size() - 1) + " filtered out";
  for (const std::string& name : specified_cases) {
    const CaseRun alone = run({"--exact", "golden_" + name});
    alone.expect({{name, "ok"}});
    EXPECT_NE(alone.run.out.find("1 passed; 0 failed; 0 ignored; 0 measured; " + others_filtered), std::string::npos)
        << alone.run.out;
  }
}

TEST_F(CaseFiles, EveryMismatchOfACaseIsRecordedOnceAtItsStep) {
  // One step with five mismatches among matching checks: `READY:barid` is printed and `ready`
  // exists, while the other three texts and paths, `.claude/settings.json` and the exit code do
  // not fit.
  put("many.case.toml", R"([[step]]
args = ["setup", "barid"]
stderr_has = ["READY:barid", "NOT THERE"]
stdout_has = ["NOR THIS"]
exists = [".vdq/zixery/barid/ready", "missing"]
absent = [".claude/settings.json"]
)");
  // The step exits with 0, so this file makes the exit code the first mismatch.
  put("many.exitcode", "3\n");
  const CaseRun suite = run({"--exact", "golden_many"});
  suite.expect({{"many", "FAILED"}});
  // Each mismatch once, at the line of its step in the case file.
  const std::string at = "tests/golden/zix/many.case.toml:1:1:\n";
  // The order is fixed: exit code, standard output, standard error, `exists`, `absent`. It does
  // not follow the case file, where stderr_has comes before stdout_has.
  EXPECT_EQ(suite.recorded("many"),
            (Names{at + "assertion `left == right` failed: exit code mismatch for many\n  left: 0\n right: 3",
                   at + "many stdout should contain 'NOR THIS', got: ",
                   at + "many stderr should contain 'NOT THERE', got: READY:barid",
                   at + "many: `missing` should exist in the home after the step, and does not",
                   at + "many: `.claude/settings.json` should be absent from the home after the step, and is there"}));
}

TEST_F(CaseFiles, EveryKindOfBadFileFailsItsOwnCaseAndIsStillListed) {
  const std::size_t cases_before = listed().size();
  put("not_toml.case.toml", "[[step]\nargs = 1\n");
  put("wrong_type.case.toml", "timeout = \"long\"\n[[step]]\nargs = [\"list\"]\n");
  put("no_step.case.toml", "env_remove = [\"X\"]\n");
  put("both.case.toml", "\n[[step]]\nargs = [\"list\"]\nshell = \"[TOOL] list\"\n");
  put("leaves.case.toml", "[[step]]\nargs = [\"list\"]\nstdin_file = \"../secret\"\n");
  // Two characters, 1,048,576 times `x` and a newline make 1,048,579 bytes, three more than 1 MiB.
  // The content is a valid TOML comment, so only the size can be the reason for refusal.
  put("huge.case.toml", "# " + std::string(std::size_t{1} << 20, 'x') + "\n");
  // Opening a FIFO for reading normally blocks until something writes to it, so the suite has to
  // look at the file type first or the whole run would hang.
  ASSERT_EQ(::mkfifo((dir_ + "/fifo.case.toml").c_str(), 0644), 0);
  const CaseRun suite = run({});
  const Names bad = {"both", "fifo", "huge", "leaves", "no_step", "not_toml", "wrong_type"};
  std::map<std::string, std::string> results;
  for (const std::string& name : specified_cases) results[name] = "ok";
  for (const std::string& name : bad) results[name] = "FAILED";
  suite.expect(results);
  const std::string at = "tests/golden/zix/";
  EXPECT_EQ(suite.failure("both"), at + "both.case.toml:2:1: a step has both `args` and `shell`; it takes one of them");
  EXPECT_EQ(suite.failure("fifo"), at + "fifo.case.toml:1:1: cannot read the case file: not a regular file");
  EXPECT_EQ(suite.failure("huge"), at + "huge.case.toml:1:1: the case file is larger than 1 MiB");
  EXPECT_EQ(suite.failure("leaves"), at + "leaves.case.toml:3:14: `step.stdin_file` leaves its folder: `../secret`");
  EXPECT_EQ(suite.failure("no_step"), at + "no_step.case.toml:1:1: no [[step]]: a case runs the tool at least once");
  EXPECT_EQ(suite.failure("wrong_type"), at + "wrong_type.case.toml:1:11: `timeout` must be a number of seconds, not a string");
  // Only the start of the message is compared: rfind with position 0 matches nowhere but at the
  // beginning. The column and the wording of the syntax error stay open.
  EXPECT_EQ(suite.failure("not_toml").rfind(at + "not_toml.case.toml:1:", 0), 0u) << suite.failure("not_toml");
  const ProgramRun listed = list();
  EXPECT_TRUE(listed.out.ends_with("\n" + std::to_string(cases_before + bad.size()) + " tests, 0 benchmarks\n"))
      << listed.out;
}

TEST_F(CaseFiles, ADataCaseNamedAsACppCaseStopsTheRunNamingBothPlaces) {
  // The suite already has a C++ case called golden_setup. The two empty lines put this one at 3:1,
  // the position that the error must name.
  put("setup.case.toml", "\n\n[[step]]\nargs = [\"setup\", \"x\"]\n");
  // Listing has to fail as the run does: with a name used twice, neither may print anything to
  // standard output.
  for (const Names& args : {Names{}, Names{"--list"}}) {
    ProgramOptions options;
    options.time_limit = std::chrono::seconds(60);
    const ProgramRun run = run_program(test_programs::golden_zix_relocated, args, options);
    EXPECT_EQ(run.exit_status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("error: two cases are named `golden_setup`: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("tests/golden/zix/setup.case.toml:3:1"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tests/golden_zix.cpp:"), std::string::npos) << run.err;
  }
}

TEST_F(CaseFiles, InputTreeWorkingDirectoryVariablesAndStandardInputFromAFile) {
  put("setting.case.toml", R"(cwd = "work/here"
env_remove = ["DROPPED"]
out_ignore = ["work/**"]

[env]
GIVEN = "[CASE_DIR]"

[[step]]
shell = "pwd | sed \"s|$HOME|H|\"; cat seed.txt; echo \"${DROPPED:-gone}\"; [ \"$GIVEN\" = \"$CASE_DIR_SEEN\" ] || echo \"$GIVEN\" | sed 's|.*/tests/golden/zix$|case dir|'; cat > copied.txt"
stdin_file = "setting.input"
check = ["exitcode", "stdout"]
)");
  put("setting.input", "from the file\n");
  put("setting.in/work/here/seed.txt", "seeded\n");
  put("setting.in/empty/.keep", "");
  put("setting.out/.keep", "");
  put("setting.exitcode", "0\n");
  // One line for each part of the command: pwd with the home shortened to H, the seeded file, the
  // fallback for the removed variable, and GIVEN reduced to "case dir". The last part prints
  // nothing, as cat sends standard input to a file.
  put("setting.stdout", "H/work/here\nseeded\ngone\ncase dir\n");
  // DROPPED is set for the suite itself, so that env_remove has something to remove; otherwise the
  // third line would read "still here".
  run({"--exact", "golden_setting"}, {{"DROPPED", "still here"}}).expect({{"setting", "ok"}});
}

TEST_F(CaseFiles, AShellStepEndedBySignalIsNeverWritten) {
  // The single quotes keep `$$` from the outer shell, so the inner bash expands it to its own
  // process number and kills itself.
  put("killed.case.toml", "[[step]]\nshell = \"bash -c 'kill -9 $$'\"\n");
  const CaseRun suite = run({"--exact", "golden_killed"}, {{"GOLDEN_UPDATE", "1"}});
  suite.expect({{"killed", "FAILED"}});
  // Update mode must not record such an end as a new expectation: the case fails and no golden
  // file appears.
  EXPECT_TRUE(suite.run.out.ends_with("\n\ngolden files written: 0\n")) << suite.run.out;
  EXPECT_NE(suite.failure("killed").find("SIGKILL"), std::string::npos) << suite.failure("killed");
  EXPECT_FALSE(has("killed.exitcode"));
}

TEST_F(CaseFiles, ABinGoldenFileComparesByteForByte) {
  // After the C++ and TOML escapes are undone, the shell sees `printf '[..]\r\n'`, which prints
  // the brackets and dots followed by a carriage return and a line feed, as the `.bin` file holds
  // them.
  put("bytes.case.toml", "[[step]]\nshell = \"printf '[..]\\\\r\\\\n'\"\n");
  put("bytes.exitcode", "0\n");
  put("bytes.stdout.bin", "[..]\r\n");
  run({"--exact", "golden_bytes"}).expect({{"bytes", "ok"}});
  put("bytes.stdout.bin", "x\r\n");
  run({"--exact", "golden_bytes"}).expect({{"bytes", "FAILED"}});
}

TEST_F(CaseFiles, CaseFilesAndTheirTreesCountAsUsed) {
  put("used.case.toml", "[[step]]\nargs = [\"list\"]\nstdin_file = \"used.input\"\n");
  put("used.input", "x\n");
  put("used.exitcode", "0\n");
  put("used.in/file", "x\n");
  put("used.out/file", "x\n");
  put("stray.txt", "x\n");
  const CaseRun suite = run({});
  EXPECT_EQ(suite.run.exit_status, 0) << suite.run.out;
  // The search for names starts at this heading, because earlier parts of the report may mention
  // the case itself. A count of 1 leaves room for stray.txt alone.
  const std::size_t at = suite.run.out.find("golden files no case used: 1\n");
  ASSERT_NE(at, std::string::npos) << suite.run.out;
  const std::string named = suite.run.out.substr(at);
  EXPECT_NE(named.find("stray.txt\n"), std::string::npos) << named;
  EXPECT_EQ(named.find("used."), std::string::npos) << named;
}

TEST_F(CaseFiles, APatternStandsForItsTextAndUpdatesWriteItsName) {
  // The raw string keeps both backslashes, and TOML reduces them to one, so the expression begins
  // `\d{4}`. It matches times such as 2001-01-01T00:00:00Z.
  put("stamped.case.toml", R"([patterns]
TIME = "\\d{4}-\\d\\d-\\d\\dT[0-9:]+Z"

[[step]]
shell = "echo \"at $(date -u +%Y-%m-%dT%H:%M:%SZ), again $(date -u +%Y-%m-%dT%H:%M:%SZ).\"; echo '[plain]'"
check = ["exitcode", "stdout"]
)");
  const CaseRun updated = run({"--exact", "golden_stamped"}, {{"GOLDEN_UPDATE", "1"}});
  updated.expect({{"stamped", "ok"}});
  // Both times on the line are replaced by the name. `[plain]` is no pattern's name and is written
  // as printed.
  EXPECT_EQ(golden("stamped.stdout"), "at [TIME], again [TIME].\n[plain]\n");
  run({"--exact", "golden_stamped"}).expect({{"stamped", "ok"}});
  // The second time is now literal text. Although the pattern would match it, it has to equal what
  // the step prints, and the current time does not.
  put("stamped.stdout", "at [TIME], again 2001-01-01T00:00:00Z.\n[plain]\n");
  run({"--exact", "golden_stamped"}).expect({{"stamped", "FAILED"}});

  put("bad_pattern.case.toml", "[patterns]\nID = \"(unclosed\"\n[[step]]\nargs = [\"list\"]\n");
  const CaseRun bad = run({"--exact", "golden_bad_pattern"});
  bad.expect({{"bad_pattern", "FAILED"}});
  EXPECT_EQ(bad.failure("bad_pattern"),
            "tests/golden/zix/bad_pattern.case.toml:2:6: `patterns.ID` is not a regular expression: missing ): (unclosed");
}

// A path that stays in its folder as written but leaves it through a link fails its case as `..`
// does, naming the field: a link a step made in the home (in the path itself or a parent), or one
// beside the case file. A link that stays inside is followed as before. A `.in/` tree is copied by
// content, so a link in it never reaches the home as one.
TEST_F(CaseFiles, APathLeavingThroughALinkFailsItsCaseNamingTheField) {
  // Creates four entries in the home: `up` leads to its parent and `root` to `/`, both outside,
  // while `alias` leads to the directory `inner`, which stays inside. The commands are joined with
  // `;`, so mkdir failing because `inner` is already there does not stop the rest.
  const std::string make_links = "shell = \"ln -s .. \\\"$HOME/up\\\"; ln -s / \\\"$HOME/root\\\"; "
                                 "mkdir \\\"$HOME/inner\\\"; ln -s inner \\\"$HOME/alias\\\"; touch \\\"$HOME/inner/file\\\"\"\n";
  // The first step replaces its own working directory with a link to the parent, so the path has
  // to be checked again before the second step starts. In the next case the link replaces the
  // parent `a`, not the last part of the path.
  put("cwd_link.case.toml", "cwd = \"work\"\n[[step]]\nshell = \"cd ..; rmdir work; ln -s .. work\"\nignore_result = true\n"
                            "[[step]]\nargs = [\"list\"]\n");
  put("cwd_parent.case.toml", "cwd = \"a/b\"\n[[step]]\nshell = \"cd ../..; rm -r a; ln -s / a\"\nignore_result = true\n"
                              "[[step]]\nargs = [\"list\"]\n");
  // `alias/file` is acceptable and `root/tmp` is not, so the failure must name the second entry,
  // whatever exists under `/tmp`.
  put("exists_link.case.toml", "[[step]]\n" + make_links + "exists = [\"alias/file\", \"root/tmp\"]\n");
  put("absent_link.case.toml", "[[step]]\n" + make_links + "absent = [\"up/x\"]\n");
  put("exists_link.exitcode", "0\n");
  put("absent_link.exitcode", "0\n");
  // The counterpart that must pass: links are used in `exists` and `absent`, but all of them
  // resolve to places inside the home.
  put("inside_links.case.toml", "cwd = \"inner\"\n[[step]]\n" + make_links + "ignore_result = true\n[[step]]\n"
                                "shell = \"pwd -P | sed \\\"s|$HOME|H|\\\"\"\nexists = [\"alias/file\", \"inner\"]\n"
                                "absent = [\"alias/x\"]\n");
  put("inside_links.exitcode", "0\n");
  put("inside_links.stdout", "H/inner\n");
  put("stdin_link.case.toml", "[[step]]\nargs = [\"list\"]\nstdin_file = \"stdin_link.input\"\n");
  write_file(working_dir_.path() + "/secret", "not the case's\n");
  // The link has the expected name beside the case file, but its target lies outside the golden
  // folder.
  fs::create_symlink(working_dir_.path() + "/secret", dir_ + "/stdin_link.input");
  put("in_link.case.toml", "cwd = \"up\"\n[[step]]\nargs = [\"list\"]\n");
  fs::create_directories(dir_ + "/in_link.in");
  // A relative target is resolved from the link's own folder, so `up` leads out of in_link.in to
  // the golden folder.
  fs::create_directory_symlink("..", dir_ + "/in_link.in/up");
  const CaseRun suite = run({"--exact", "golden_cwd_link", "golden_cwd_parent", "golden_exists_link", "golden_absent_link",
                             "golden_inside_links", "golden_stdin_link", "golden_in_link"});
  suite.expect({{"cwd_link", "FAILED"},
                {"cwd_parent", "FAILED"},
                {"exists_link", "FAILED"},
                {"absent_link", "FAILED"},
                {"inside_links", "ok"},
                {"stdin_link", "FAILED"},
                {"in_link", "FAILED"}});
  const std::string at = "tests/golden/zix/";
  EXPECT_EQ(suite.failure("cwd_link"), at + "cwd_link.case.toml:1:7: `cwd` leaves its folder through a link: `work`");
  EXPECT_EQ(suite.failure("cwd_parent"), at + "cwd_parent.case.toml:1:7: `cwd` leaves its folder through a link: `a/b`");
  EXPECT_EQ(suite.failure("exists_link"),
            at + "exists_link.case.toml:3:10: `step.exists` leaves its folder through a link: `root/tmp`");
  EXPECT_EQ(suite.failure("absent_link"),
            at + "absent_link.case.toml:3:10: `step.absent` leaves its folder through a link: `up/x`");
  EXPECT_EQ(suite.failure("stdin_link"),
            at + "stdin_link.case.toml:3:14: `step.stdin_file` leaves its folder through a link: `stdin_link.input`");
  // Only the beginning is compared, leaving the reason after the colon open. This message starts
  // with the case name instead of a place in the case file.
  EXPECT_EQ(suite.failure("in_link").rfind("in_link: cannot copy `up` of in_link.in into the home: ", 0), 0u)
      << suite.failure("in_link");
}

}  // namespace
}  // namespace e2e
