// Update mode and the safety of the golden files, end to end. A second build of the suite,
// golden_zix_relocated, has its project directory in a fixture tree whose name holds blanks,
// quotes and shell syntax; the tests fill that tree with golden files and a default tool of
// their choosing, which is the only way to reach the piped runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "tests/support/golden_suite_runs.h"
#include "tests/support/optional_programs.h"
#include "tests/support/relocated_suite.h"

namespace e2e {
namespace {

using golden::testing::fixture_dir;

namespace fs = std::filesystem;

// Logs each call and what the piped runs received, then behaves like the stand-in.
constexpr const char* logging_prelude = R"(
if [ "$1" = deliver ]; then
  IFS= read -r line
  echo "$* <$line>" >> "$GOLDEN_E2E_LOG/calls"
  exec "$0" deliver-line "$2" "$3" <<< "$line"
fi
if [ "$1" = deliver-line ]; then set -- deliver "$2" "$3"; else echo "$*" >> "$GOLDEN_E2E_LOG/calls"; fi
)";

// The tool logged both piped runs, with their lines, and deliver's clean-up after its run.
void expect_deliver_calls_logged(const std::string& calls) {
  EXPECT_NE(calls.find("deliver recvr senderid <hello world>\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("deliver nosuchid fromid <msg>\n"), std::string::npos) << calls;
  // The clean-up run of deliver follows its judged run (other cases' calls may come between).
  const std::size_t judged = calls.find("deliver recvr senderid <hello world>\n");
  const std::size_t clean_up = calls.find("\nstop recvr\n");
  EXPECT_TRUE(judged != std::string::npos && clean_up != std::string::npos && judged < clean_up) << calls;
}

TEST_F(RelocatedSuite, AProjectDirectoryWithShellSyntaxIsNeitherSplitNorRun) {
  set_default_tool(logging_prelude);
  const SuiteRun suite = run();
  expect_only_failures(suite, {});
  EXPECT_FALSE(platform::path_exists(working_dir_.path() + "/INJECTED"));
  expect_deliver_calls_logged(log());
}

// ZIX_BINARY reaches the piped runs as one shell word too.
TEST_F(RelocatedSuite, AZixBinaryWithShellSyntaxIsNeitherSplitNorRun) {
  const std::string other_build = root_ + "/other build 'x' $(touch INJECTED) ; `touch INJECTED`";
  fs::create_directories(other_build);
  write_file(other_build + "/zix", tool_script(logging_prelude), 0755);
  fs::remove(default_tool_);
  const SuiteRun suite = run({{"ZIX_BINARY", other_build + "/zix"}});
  expect_only_failures(suite, {});
  EXPECT_FALSE(platform::path_exists(working_dir_.path() + "/INJECTED"));
  expect_deliver_calls_logged(log());
}

TEST_F(RelocatedSuite, TheSettingsFileIsValidJsonNamingTheDefaultBuild) {
  SKIP_WITHOUT_PROGRAM("python3", "python3");
  const platform::TempDir tools = fixture_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(
      tool,
      tool_script(
          R"([ "$1 $2" = "setup testid" ] && cp "$HOME/.claude/settings.json" "$GOLDEN_E2E_LOG/settings.json")"),
      0755);
  expect_only_failures(run({{"ZIX_BINARY", tool}}), {});
  const std::string settings = read_file(log_dir_.path() + "/settings.json");
  std::string escaped;
  for (const char c : default_tool_) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  EXPECT_EQ(settings,
            "{\"env\":{\"ZIX\":\"" + escaped + "\",\"LIVE\":\"" + escaped + " live\"},\"hooks\":{}}");
  // An independent JSON reader gets the path back unchanged.
  const ProgramRun json =
      run_program("/usr/bin/env", {"python3", "-c",
                                        "import json,sys; d=json.load(open(sys.argv[1])); "
                                        "sys.stdout.write(d['env']['ZIX'] + '|' + d['env']['LIVE'])",
                                        log_dir_.path() + "/settings.json"});
  EXPECT_EQ(json.out, default_tool_ + "|" + default_tool_ + " live") << json.err;
}

TEST_F(RelocatedSuite, PipedRunsAreJudgedByTheirTokens) {
  // deliver succeeds for recvr, fails for anyone else, and never says the expected words.
  set_default_tool(logging_prelude + std::string(R"(
[ "$1" = deliver ] && { echo nope >&2; [ "$2" = recvr ]; exit $?; })"));
  const SuiteRun suite = run();
  expect_only_failures(suite, {"deliver", "deliver_no_target"});
  EXPECT_EQ(suite.failures.at("deliver"), "deliver stderr should contain 'SENT:recvr', got: nope\n");
  EXPECT_EQ(suite.failures.at("deliver_no_target"),
            "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: nope\n");
  // A failed check leaves out deliver's clean-up run.
  const std::string calls = log();
  EXPECT_NE(calls.find("setup recvr\n"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("stop recvr"), std::string::npos) << calls;
}

// With ZIX_BINARY set, the default build is not needed by any run.
TEST_F(RelocatedSuite, ZixBinaryReplacesAMissingDefaultBuildInEveryRun) {
  fs::remove(default_tool_);
  expect_only_failures(run({{"ZIX_BINARY", test_programs::zix}}), {});
}

TEST_F(RelocatedSuite, AMissingDefaultBuildFailsThePipedRunsOnBashsExitCode) {
  fs::remove(default_tool_);
  expect_start_failures(run(), not_found, 127);
}

TEST_F(RelocatedSuite, AMissingGoldenDirectoryFailsEveryCaseAfterItsRun) {
  set_default_tool(logging_prelude);
  fs::remove_all(golden_dir_);
  const SuiteRun suite = run();
  expect_only_failures(suite, {specified_cases.begin(), specified_cases.end()});
  for (const std::string& name : specified_cases)
    EXPECT_EQ(suite.failures.at(name), "Failed to read " + golden_dir_ + "/" + name +
                                           ".exitcode: No such file or directory (os error 2)");
  // Each tool run happened before its golden file was looked for.
  EXPECT_NE(log().find("setup testid\n"), std::string::npos);
}

TEST_F(RelocatedSuite, EachBadExitCodeFileFailsWithItsReason) {
  write_file(golden_dir_ + "/setup.exitcode", "1.0\n");
  write_file(golden_dir_ + "/list_empty.exitcode", " \r\n");
  write_file(golden_dir_ + "/stop_all.exitcode", "2147483648\n");
  write_file(golden_dir_ + "/unknown_cmd.exitcode", "-2147483649");
  write_file(golden_dir_ + "/cleanup_session_empty.exitcode", "0\xff\n");
  write_file(golden_dir_ + "/session_resume_empty.exitcode", "-1\n");
  // Accepted forms of the same values.
  write_file(golden_dir_ + "/deliver.exitcode", "0\r\n");
  write_file(golden_dir_ + "/stop_nonexistent.exitcode", " +0 ");
  write_file(golden_dir_ + "/list_empty.stdout", "x\r\n");
  const SuiteRun suite = run();
  expect_only_failures(suite, {"setup", "list_empty", "stop_all", "unknown_cmd", "cleanup_session_empty",
                               "session_resume_empty"});
  EXPECT_EQ(suite.failures.at("setup"), "unexpected error result: integer parse error (kind: invalid digit)");
  EXPECT_EQ(suite.failures.at("list_empty"), "unexpected error result: integer parse error (kind: empty)");
  EXPECT_EQ(suite.failures.at("stop_all"),
            "unexpected error result: integer parse error (kind: positive overflow)");
  EXPECT_EQ(suite.failures.at("unknown_cmd"),
            "unexpected error result: integer parse error (kind: negative overflow)");
  EXPECT_EQ(suite.failures.at("cleanup_session_empty"),
            "Failed to read " + golden_dir_ +
                "/cleanup_session_empty.exitcode: stream did not contain valid UTF-8");
  EXPECT_EQ(
      suite.failures.at("session_resume_empty"),
      "assertion `left == right` failed: exit code mismatch for session_resume_empty\n  left: 0\n right: -1");
}

TEST_F(RelocatedSuite, OutputIsComparedWithoutNormalisingLineEnds) {
  write_file(golden_dir_ + "/list_empty.stdout", "x\r\n");
  const SuiteRun suite = run();
  expect_only_failures(suite, {"list_empty"});
  EXPECT_EQ(suite.failures.at("list_empty"),
            "assertion `left == right` failed\n  left: []\n right: [120, 13, 10]");
}

// A changed `list` output fails with a diff that names the golden file within the project.
TEST_F(RelocatedSuite, AChangedOutputFailsWithADiffFromTheGoldenFile) {
  write_file(golden_dir_ + "/list_empty.stdout", "alpha\nbeta\ngamma\n");
  set_default_tool(
      R"([ "$1" = list ] && { printf 'alpha\nBETA\ngamma'; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; })");
  const SuiteRun suite = run();
  expect_only_failures(suite, {"list_empty"});
  EXPECT_EQ(suite.failures.at("list_empty"),
            "assertion `left == right` failed\n  left: [97, 108, 112, 104, 97, 10, 66, 69, 84, 65, 10, 103, "
            "97, 109, "
            "109, 97]\n right: [97, 108, 112, 104, 97, 10, 98, 101, 116, 97, 10, 103, 97, 109, 109, 97, 10]");
  EXPECT_EQ(suite.printed.at("list_empty"),
            "standard output differs from the golden file:\n"
            "--- tests/golden/zix/list_empty.stdout (golden)\n"
            "+++ standard output of the tool (actual)\n"
            "@@ -1,3 +1,3 @@\n"
            " alpha\n"
            "-beta\n"
            "-gamma\n"
            "+BETA\n"
            "+gamma\n"
            "\\ No newline at end of file\n");
}

// A tool whose `list` prints something, whose `setup` exits 3, and whose exit codes are
// otherwise the stand-in's.
constexpr const char* changed_tool_prelude = R"(
[ "$1" = list ] && { echo alpha; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; }
[ "$1 $2" = "setup testid" ] && { mkdir -p "$VDQ_HOME/zixery/testid"; : > "$VDQ_HOME/zixery/testid/ready"; echo READY:testid >&2; exit 3; }
)";

// GOLDEN_UPDATE accepts the changed behaviour in one run; the next run judges against it.
TEST_F(RelocatedSuite, UpdateModeRewritesTheGoldenFilesThatDifferAndCountsThem) {
  set_default_tool(changed_tool_prelude);
  fs::remove(golden_dir_ + "/stop_all.exitcode");
  const std::string unchanged = golden("unknown_cmd.exitcode");

  const SuiteRun judged = run();
  expect_only_failures(judged, {"list_empty", "setup", "stop_all"});
  EXPECT_TRUE(judged.printed.at("list_empty")
                  .starts_with("standard output differs from the golden file:\n--- "
                               "tests/golden/zix/list_empty.stdout (golden)\n"));

  const SuiteRun updated = run({{"GOLDEN_UPDATE", "1"}});
  expect_only_failures(updated, {}, specified_cases, "golden files written: 3 (review them with git diff)\n");
  EXPECT_EQ(golden("list_empty.stdout"), "alpha\n");
  EXPECT_EQ(golden("setup.exitcode"), "3\n");
  EXPECT_EQ(golden("stop_all.exitcode"), "0\n");
  EXPECT_EQ(golden("unknown_cmd.exitcode"), unchanged);
  EXPECT_EQ(updated.run.err, "");

  expect_only_failures(run(), {});
  // Nothing differs any more, and the count says so.
  expect_only_failures(run({{"GOLDEN_UPDATE", "yes"}}), {}, specified_cases, "golden files written: 0\n");
  // "0" and an empty value mean no update, like an unset variable.
  write_file(golden_dir_ + "/setup.exitcode", "0\n");
  for (const char* off : {"0", ""}) {
    expect_only_failures(run({{"GOLDEN_UPDATE", off}}), {"setup"});
    EXPECT_EQ(golden("setup.exitcode"), "0\n");
  }
  // The file written is named in the case's output, which --show-output shows for a passing case.
  const SuiteRun shown = run({{"GOLDEN_UPDATE", "1"}}, {"--show-output", "--exact", "golden_setup"});
  EXPECT_NE(shown.run.out.find(
                "\n---- golden_setup stdout ----\ngolden file written: tests/golden/zix/setup.exitcode\n"),
            std::string::npos)
      << shown.run.out;
  EXPECT_EQ(golden("setup.exitcode"), "3\n");
}

// What the tool prints that would read as a placeholder is written escaped: the updated golden
// file accepts that output and no other.
TEST_F(RelocatedSuite, AnUpdateNeverWidensWhatTheGoldenFileAccepts) {
  const auto lists = [](const std::string& lines) {
    return "[ \"$1\" = list ] && { printf '" + lines +
           "'; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; }";
  };
  set_default_tool(lists("recvr\\n...\\n[..]\\n"));
  expect_only_failures(run({{"GOLDEN_UPDATE", "1"}}), {}, specified_cases,
                       "golden files written: 1 (review them with git diff)\n");
  EXPECT_EQ(golden("list_empty.stdout"), "recvr\n\\...\n[[..]]\n");
  expect_only_failures(run(), {});

  set_default_tool(lists("recvr\\nSegmentation fault\\nrm -rf done\\n"));
  const SuiteRun judged = run();
  expect_only_failures(judged, {"list_empty"});
  EXPECT_EQ(judged.printed.at("list_empty"),
            "standard output differs from the golden file:\n"
            "--- tests/golden/zix/list_empty.stdout (golden)\n"
            "+++ standard output of the tool (actual)\n"
            "@@ -1,3 +1,3 @@\n"
            " recvr\n"
            "-\\\\...\n"
            "-[[..]]\n"
            "+Segmentation fault\n"
            "+rm -rf done\n");
}

// The stderr-token and marker checks still judge; the count follows a failed run's summary too.
TEST_F(RelocatedSuite, UpdateModeStillJudgesTokensAndMarkers) {
  set_default_tool(R"(
[ "$1" = foobar ] && { echo 'zix: no such command' >&2; exit 5; }
[ "$1 $2" = "setup testid" ] && { echo READY:testid >&2; exit 0; }
)");
  const SuiteRun suite = run({{"GOLDEN_UPDATE", "1"}});
  expect_only_failures(suite, {"unknown_cmd", "setup"}, specified_cases,
                       "golden files written: 1 (review them with git diff)\n");
  EXPECT_EQ(suite.failures.at("unknown_cmd"),
            "unknown_cmd stderr should mention 'foobar', got: zix: no such command\n");
  EXPECT_EQ(suite.printed.at("unknown_cmd"), "golden file written: tests/golden/zix/unknown_cmd.exitcode\n");
  EXPECT_EQ(suite.failures.at("setup"),
            "assertion failed: platform::path_exists(home.join(\".vdq/zixery/testid/ready\"))");
  EXPECT_EQ(golden("unknown_cmd.exitcode"), "5\n");
}

// A JSON stream or an XML document stays whole: the count goes to standard error there.
TEST_F(RelocatedSuite, UpdateModeKeepsMachineReadableReportsWhole) {
  set_default_tool(changed_tool_prelude);
  Names args = specified_selection();
  args.insert(args.begin(), {"-Z", "unstable-options", "--format", "json"});
  const SuiteRun suite = run({{"GOLDEN_UPDATE", "1"}, {"GOLDEN_EXPERIMENTAL", "1"}}, args);
  EXPECT_EQ(suite.run.exit_status, 0) << suite.run.out;
  std::istringstream lines(suite.run.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.starts_with("{ ") && line.ends_with(" }")) << line;
  EXPECT_EQ(suite.run.out.find("golden files written"), std::string::npos) << suite.run.out;
  EXPECT_EQ(suite.run.err, "golden files written: 2 (review them with git diff)\n");
}

// A CI job that inherits GOLDEN_UPDATE must not turn every regression green: the run stops
// before any case, naming both variables and the way to update in CI on purpose.
TEST_F(RelocatedSuite, UpdateModeInCiStopsBeforeAnyCase) {
  set_default_tool(logging_prelude + std::string("\necho 'zix: broken' >&2; exit 42"));
  const std::map<std::string, std::string> before = {{"setup.exitcode", golden("setup.exitcode")},
                                                     {"list_empty.stdout", golden("list_empty.stdout")}};
  for (const char* ci : {"true", "1", "yes"}) {
    SCOPED_TRACE(ci);
    const SuiteRun suite = run({{"CI", ci}, {"GOLDEN_UPDATE", "1"}});
    EXPECT_EQ(suite.run.exit_status, 101);
    EXPECT_EQ(suite.run.out, "");
    EXPECT_NE(suite.run.err.find("\nthread 'main' ("), std::string::npos) << suite.run.err;
    EXPECT_NE(
        suite.run.err.find(":\nGOLDEN_UPDATE is set while CI is set: update mode would write whatever the "
                           "tool does into the golden files and pass every case. Unset GOLDEN_UPDATE, or "
                           "set GOLDEN_UPDATE=always to update golden files in CI anyway\n"),
        std::string::npos)
        << suite.run.err;
    EXPECT_EQ(log(), "") << "a case ran";
  }
  for (const auto& [file, content] : before) EXPECT_EQ(golden(file), content) << file;

  // CI set to nothing, 0, false, no or off (any letter case) is no CI: the update runs (and the
  // broken tool's tokens fail).
  for (const char* no_ci : {"", "0", "false", "FALSE", "no", "Off"}) {
    SCOPED_TRACE(std::string("CI=") + no_ci);
    write_file(golden_dir_ + "/setup.exitcode", "0\n");
    const SuiteRun suite = run({{"CI", no_ci}, {"GOLDEN_UPDATE", "1"}});
    EXPECT_EQ(golden("setup.exitcode"), "42\n");
    EXPECT_NE(suite.run.out.find("\ngolden files written: "), std::string::npos) << suite.run.out;
  }

  // GOLDEN_UPDATE=always updates in CI too (only setup differs by now).
  write_file(golden_dir_ + "/setup.exitcode", "0\n");
  const SuiteRun forced = run({{"CI", "true"}, {"GOLDEN_UPDATE", "always"}});
  EXPECT_EQ(golden("setup.exitcode"), "42\n");
  EXPECT_NE(forced.run.out.find("\ngolden files written: 1 (review them with git diff)\n"), std::string::npos)
      << forced.run.out;
  EXPECT_NE(log().find("setup testid\n"), std::string::npos);
}

// GOLDEN_UPDATE=pending is allowed in CI: the cases run and judge as without it, failing what
// differs, and no golden file is written.
TEST_F(RelocatedSuite, PendingUpdatesInCiJudgeAndWriteNoGoldenFile) {
  set_default_tool(logging_prelude + std::string("\necho 'zix: broken' >&2; exit 42"));
  const std::map<std::string, std::string> before = {{"setup.exitcode", golden("setup.exitcode")},
                                                     {"list_empty.stdout", golden("list_empty.stdout")}};
  const SuiteRun suite = run({{"CI", "true"}, {"GOLDEN_UPDATE", "pending"}});
  EXPECT_EQ(suite.run.exit_status, 101);
  EXPECT_NE(suite.failures.find("setup"), suite.failures.end()) << suite.run.out;
  EXPECT_EQ(suite.run.out.find("golden files written"), std::string::npos) << suite.run.out;
  EXPECT_NE(log(), "") << "no case ran";
  for (const auto& [file, content] : before) EXPECT_EQ(golden(file), content) << file;
}

// A crash is never recorded as the expected exit code, and a recorded -1 never lets one pass.
TEST_F(RelocatedSuite, ARunEndedBySigsegvIsNeverExpected) {
  set_default_tool(R"([ "$1 $2" = "setup testid" ] && { echo 'READY:testid' >&2; kill -SEGV $$; })");
  const std::string before = golden("setup.exitcode");
  const std::string path = golden_dir_ + "/setup.exitcode";
  const SuiteRun updated = run({{"GOLDEN_UPDATE", "1"}});
  expect_only_failures(updated, {"setup"}, specified_cases, "golden files written: 0\n");
  EXPECT_EQ(updated.failures.at("setup"), "exit code of setup not written to " + path +
                                              ": the run was ended by signal 11 (SIGSEGV), which no golden "
                                              "file can expect");
  EXPECT_EQ(updated.printed.at("setup"),
            "the run was ended by signal 11 (SIGSEGV)\nstandard error of the tool:\nREADY:testid\n");
  EXPECT_EQ(golden("setup.exitcode"), before);

  write_file(path, "-1\n");
  const SuiteRun judged = run();
  expect_only_failures(judged, {"setup"});
  EXPECT_EQ(
      judged.failures.at("setup"),
      "exit code mismatch for setup: the run was ended by signal 11 (SIGSEGV), which no golden file can "
      "expect (it holds -1)");
  EXPECT_EQ(golden("setup.exitcode"), "-1\n");
}

// Through bash a crash is exit code 128 + n. A tool that prints its token and then dies by
// SIGSEGV in the piped runs is never recorded (bash's 139 would let every later crash pass), and
// a golden 139 does not let it pass either.
TEST_F(RelocatedSuite, APipedRunEndedBySigsegvIsNeverExpected) {
  const platform::TempDir tools = fixture_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool,
             tool_script(R"([ "$1" = deliver ] && { ')" + std::string(test_programs::zix) +
                         R"(' "$@"; kill -SEGV $$; })"),
             0755);
  const std::map<std::string, std::string> tokens = {{"deliver", "SENT:recvr"},
                                                     {"deliver_no_target", "NO_PERCH:nosuchid"}};
  const std::string why = "bash's exit code 139: the tool was ended by signal 11 (SIGSEGV)";
  std::map<std::string, std::string> before;
  for (const auto& [name, token] : tokens) before[name] = golden(name + ".exitcode");

  const SuiteRun updated = run({{"ZIX_BINARY", tool}, {"GOLDEN_UPDATE", "1"}});
  expect_only_failures(updated, {"deliver", "deliver_no_target"}, specified_cases,
                       "golden files written: 0\n");
  for (const auto& [name, token] : tokens) {
    EXPECT_EQ(entry(updated.failures, name), "exit code of " + name + " not written to " + golden_dir_ + "/" +
                                                 name + ".exitcode: " + why +
                                                 ", which no golden file can expect");
    EXPECT_TRUE(
        entry(updated.printed, name).starts_with(why + "\nstandard error of the tool:\n" + token + "\n"))
        << entry(updated.printed, name);
    EXPECT_EQ(golden(name + ".exitcode"), before[name]);
  }

  for (const auto& [name, token] : tokens) write_file(golden_dir_ + "/" + name + ".exitcode", "139\n");
  const SuiteRun judged = run({{"ZIX_BINARY", tool}});
  expect_only_failures(judged, {"deliver", "deliver_no_target"});
  for (const auto& [name, token] : tokens) {
    EXPECT_EQ(entry(judged.failures, name), "exit code mismatch for " + name + ": " + why +
                                                ", which no golden file can expect (it holds 139)");
    EXPECT_EQ(golden(name + ".exitcode"), "139\n");
  }
}

// GOLDEN_UPDATE set to false, no or off, in any letter case, judges as 0 does: a broken tool
// fails every case and no golden file is written.
TEST_F(RelocatedSuite, UpdateValuesThatSayNoJudge) {
  const platform::TempDir tools = fixture_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(tool, "#!/bin/bash\necho 'zix: broken' >&2\nexit 42\n", 0755);
  std::map<std::string, std::string> before;
  for (const auto& file : fs::directory_iterator(golden_dir_))
    before[file.path().filename().string()] = read_file(file.path().string());
  for (const char* off : {"false", "FALSE", "no", "Off"}) {
    SCOPED_TRACE(std::string("GOLDEN_UPDATE=") + off);
    const SuiteRun suite = run({{"ZIX_BINARY", tool}, {"GOLDEN_UPDATE", off}});
    expect_only_failures(suite, {specified_cases.begin(), specified_cases.end()});
    for (const std::string& name : specified_cases)
      EXPECT_TRUE(entry(suite.failures, name)
                      .starts_with("assertion `left == right` failed: exit code mismatch for " + name +
                                   "\n  left: 42\n"))
          << entry(suite.failures, name);
    // Judged, so nothing written or counted; each exit code is proposed instead.
    EXPECT_EQ(suite.run.out.find("golden file written"), std::string::npos) << suite.run.out;
    EXPECT_EQ(suite.run.out.find("golden files written"), std::string::npos) << suite.run.out;
    for (const std::string& name : specified_cases)
      EXPECT_TRUE(entry(suite.proposed, name).starts_with("golden file proposed: ")) << entry(suite.proposed, name);
    std::map<std::string, std::string> after;
    for (const auto& file : fs::directory_iterator(golden_dir_))
      after[file.path().filename().string()] = read_file(file.path().string());
    EXPECT_EQ(after, before);
  }
}

// A golden file above 1 GiB is refused by its size, in either mode, and stays as it is: 2 GiB
// that were never written (a sparse file) are not read.
TEST_F(RelocatedSuite, AGoldenFileAboveOneGibIsRefusedUnread) {
  const std::uintmax_t two_gib = std::uintmax_t{2} << 30;
  for (const char* name : {"setup.exitcode", "list_empty.stdout"})
    fs::resize_file(golden_dir_ + "/" + name, two_gib);
  const std::string larger = ": larger than 1 GiB, the limit for a golden file";
  for (const Env& env : {Env{}, Env{{"GOLDEN_UPDATE", "1"}}}) {
    SCOPED_TRACE(env.empty() ? "judging" : "updating");
    const SuiteRun suite = run_limited(env);
    EXPECT_EQ(entry(suite.failures, "setup"), "Failed to read " + golden_dir_ + "/setup.exitcode" + larger);
    EXPECT_EQ(entry(suite.failures, "list_empty"),
              "Failed to read " + golden_dir_ + "/list_empty.stdout" + larger);
    EXPECT_EQ(suite.failures.size(), 2u) << suite.run.out;
    for (const char* name : {"setup.exitcode", "list_empty.stdout"})
      EXPECT_EQ(fs::file_size(golden_dir_ + "/" + name), two_gib) << name;
  }
}

// A FIFO in place of a golden file is refused by name in both modes; nothing waits for a writer.
TEST_F(RelocatedSuite, AFifoGoldenFileIsAnErrorNamingItWithoutAHang) {
  for (const char* name : {"setup.exitcode", "list_empty.stdout"}) {
    fs::remove(golden_dir_ + "/" + name);
    ASSERT_EQ(::mkfifo((golden_dir_ + "/" + name).c_str(), 0644), 0) << name;
  }
  const std::string not_regular =
      ": not a regular file (a FIFO, a device or a socket is never read as a golden file)";
  for (const Env& env : {Env{}, Env{{"GOLDEN_UPDATE", "1"}}}) {
    SCOPED_TRACE(env.empty() ? "judging" : "updating");
    const SuiteRun suite = run_limited(env);
    EXPECT_EQ(suite.run.exit_status, 101);
    ASSERT_EQ(suite.failures.count("setup"), 1u) << suite.run.out;
    EXPECT_EQ(suite.failures.at("setup"), "Failed to read " + golden_dir_ + "/setup.exitcode" + not_regular);
    ASSERT_EQ(suite.failures.count("list_empty"), 1u) << suite.run.out;
    EXPECT_EQ(suite.failures.at("list_empty"),
              "Failed to read " + golden_dir_ + "/list_empty.stdout" + not_regular);
    EXPECT_EQ(suite.failures.size(), 2u) << suite.run.out;
    EXPECT_TRUE(fs::is_fifo(golden_dir_ + "/setup.exitcode"));
  }
}

// A golden file that links outside the project is replaced by a regular file; the link's target
// keeps its content.
TEST_F(RelocatedSuite, UpdateModeReplacesALinkAndNeverWritesItsTarget) {
  const platform::TempDir outside = fixture_dir();
  const std::string target = outside.path() + "/precious";
  write_file(target, "0\n");
  fs::remove(golden_dir_ + "/setup.exitcode");
  fs::create_symlink(target, golden_dir_ + "/setup.exitcode");
  set_default_tool(changed_tool_prelude);
  const SuiteRun suite = run({{"GOLDEN_UPDATE", "1"}});
  expect_only_failures(suite, {}, specified_cases, "golden files written: 2 (review them with git diff)\n");
  EXPECT_EQ(read_file(target), "0\n");
  EXPECT_FALSE(fs::is_symlink(golden_dir_ + "/setup.exitcode"));
  EXPECT_EQ(golden("setup.exitcode"), "3\n");
  EXPECT_EQ(temporaries(), Names{});
}

// A full disk under the golden folder: the update fails naming the file, which keeps its old
// content whole, and no temporary stays. A small tmpfs over the golden folder, in a mount
// namespace of the run's own, is the full disk.
TEST_F(RelocatedSuite, AFullDiskKeepsTheOldGoldenFileWhole) {
  const ProgramRun probe =
      run_program("/usr/bin/env", {"unshare", "-m", "--propagation", "private", "true"});
  if (probe.exit_status != 0)
    GTEST_SKIP() << "unshare -m is not permitted here (it needs root or user namespaces): " << probe.err;
  const platform::TempDir saved = fixture_dir();
  const std::string old_content(100 * 1024, 'o');
  write_file(saved.path() + "/list_empty.stdout", old_content);
  // The tool prints 1 MiB where the tmpfs has 256 KiB, most of it taken by the old file.
  set_default_tool(
      R"([ "$1" = list ] && { head -c 1048576 /dev/zero | tr '\0' n; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; })");
  const std::string script = R"(
set -e
golden=$1 saved=$2 suite=$3
cp -a "$golden/." "$saved/all"
mount -t tmpfs -o size=256k tmpfs "$golden"
cp "$saved/all/"* "$golden/"
cp "$saved/list_empty.stdout" "$golden/list_empty.stdout"
set +e
"$suite" --exact golden_list_empty
echo "status $?"
echo "==== left in the golden folder"
LC_ALL=C ls -A "$golden"
cmp -s "$golden/list_empty.stdout" "$saved/list_empty.stdout" && echo "old content whole"
)";
  fs::create_directories(saved.path() + "/all");
  const SuiteRun suite = run_suite_limited(
      "unshare", {{"GOLDEN_UPDATE", "1"}, {"GOLDEN_E2E_LOG", log_dir_.path()}}, working_dir_.path(),
      {"-m", "--propagation", "private", "bash", "-c", script, "bash", golden_dir_, saved.path(),
       test_programs::golden_zix_relocated});
  ASSERT_EQ(suite.failures.count("list_empty"), 1u) << suite.run.out << suite.run.err;
  EXPECT_EQ(suite.failures.at("list_empty"),
            "Failed to write " + golden_dir_ + "/list_empty.stdout: No space left on device (os error 28)");
  const std::string after = suite.run.out.substr(suite.run.out.find("\nstatus "));
  // Exactly the golden files that were there: no temporary.
  std::set<std::string> names;
  for (const auto& entry :
       fs::directory_iterator(std::string(test_paths::project) + "/tests/golden/zix"))
    names.insert(entry.path().filename().string());
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  EXPECT_EQ(after, "\nstatus 101\n==== left in the golden folder\n" + listing + "old content whole\n");
  // Outside the namespace the golden folder was never touched.
  EXPECT_NE(golden("list_empty.stdout"), old_content);
}
}  // namespace
}  // namespace e2e
