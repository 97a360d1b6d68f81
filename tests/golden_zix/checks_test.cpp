/*
 * Pins down how the exit-code, output and standard-error checks of runner::cases treat a finished
 * run, both when they judge it and when they update golden files. No tool is started: the tests
 * build CommandResult values by hand, run a check and compare the failure text, the captured
 * output or the golden file left behind. The fixture gives each test a directory of its own and
 * turns update mode off. The update variable, the registered placeholders and the count of written
 * files outlive a single check, so tests scope the first, clear the second and compare the third
 * before and after.
 */
#include "runner/cases/checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>  // mkfifo

#include <csignal>

#include "platform/files.h"
#include "runner/golden/golden_assert.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/placeholders.h"
#include "runner/cases/failure_details.h"
#include "runner/cases/paths.h"
#include "tests/golden_zix/zix_suite.h"
#include "runner/golden/shown_text.h"
#include "tests/support/case_checks.h"

namespace runner::cases {

using namespace runner::golden;
namespace {

using ::golden::testing::CapturedOutput;
using ::golden::testing::failure_message;
using ::golden::testing::failure_of;
using ::golden::testing::fixture_dir;
using ::golden::testing::ScopedEnv;

// Stands for a run that ended by itself with this code. The signal and the through_shell mark keep
// their defaults; tests of abnormal ends set them on their own.
CommandResult exited(int code, std::string_view out = {}, std::string_view err = {}) {
  return {code, platform::ByteBuffer(out), platform::ByteBuffer(err)};
}

// A read error comes back as text in angle brackets, so a missing or unreadable file shows up as a
// plain mismatch in the comparison that called this.
std::string read(const std::string& path) {
  std::string bytes;
  if (auto error = platform::read_whole_file(path, bytes)) return "<" + error->display() + ">";
  return bytes;
}

TEST(ByteList, WritesEachByteInDecimal) {
  EXPECT_EQ(byte_list(""), "[]");
  EXPECT_EQ(byte_list("hi\n"), "[104, 105, 10]");
  // The length is passed because the literal begins with a NUL byte and would otherwise make an
  // empty string. 0xFF must show as 255, not as a negative number.
  EXPECT_EQ(byte_list(std::string("\0\xff", 2)), "[0, 255]");
}

TEST(EqualityFailureText, HasTheMessageLineAndTwoValueLines) {
  EXPECT_EQ(equality_failure_text("exit code mismatch for setup", "2", "0"),
            "assertion `left == right` failed: exit code mismatch for setup\n  left: 2\n right: 0");
  EXPECT_EQ(equality_failure_text(std::nullopt, "[]", "[10]"),
            "assertion `left == right` failed\n  left: []\n right: [10]");
}

class Checks : public ::testing::Test {
 protected:
  // A failed ASSERT here returns from put only, not from the test that called it. The test is
  // marked as failed but still runs on without its golden file.
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_FALSE(platform::write_whole_file(dir.path() + "/" + name, bytes));
  }
  // The checks judge unless a test asks for update mode itself.
  ScopedEnv judging{update_variable, std::nullopt};
  // googletest builds a new fixture object for each test, so golden files that one test puts here
  // are not seen by the next.
  platform::TempDir dir = fixture_dir();
};

TEST_F(Checks, ExitCodeMismatchShowsTheRunOnTheLeft) {
  put("setup.exitcode", "0\n");
  // The file holds "0" and a line feed, yet the run passes: the number is compared, not the text
  // of the file.
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(0)); }), "<no failure>");
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(2)); }),
            "assertion `left == right` failed: exit code mismatch for setup\n  left: 2\n right: 0");
}

// A run without an exit code shows as -1 against any other expectation, and a golden -1 (what
// every signal would read as) never makes it pass.
TEST_F(Checks, ARunWithoutAnExitCodeNeverMatches) {
  // Two ways to have no exit code: one run with no cause known, and one with the signal that ended
  // it. The failure text names the signal where there is one.
  const CommandResult no_code{std::nullopt, {}, {}};
  const CommandResult segfault{std::nullopt, {}, platform::ByteBuffer("zix: crashed\n"), SIGSEGV};
  // With -1 standing in for an absent code, a plain comparison of numbers would let both runs pass
  // against this file. They have to be refused before the numbers are compared.
  put("deliver.exitcode", "-1");
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "deliver", no_code); }),
            "exit code mismatch for deliver: the run reported no exit code, which no golden file can expect "
            "(it holds -1)");
  {
    CapturedOutput output;
    EXPECT_EQ(
        failure_message([&] { check_exit_code_in(dir.path(), "deliver", segfault); }),
        "exit code mismatch for deliver: the run was ended by signal 11 (SIGSEGV), which no golden file "
        "can expect (it holds -1)");
    // Only the start is compared, because the failure report that begins at "thread '" follows.
    // The order matters to a reader: the cause first, then what the tool said, then the report.
    EXPECT_TRUE(output.text().starts_with(
        "the run was ended by signal 11 (SIGSEGV)\nstandard error of the tool:\nzix: crashed\n\nthread '"))
        << output.text();
  }
  put("setup.exitcode", "0");
  // Against any other expectation the usual mismatch text is enough, so both runs give the same
  // message, with -1 on the left.
  for (const CommandResult* killed : {&no_code, &segfault})
    EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", *killed); }),
              "assertion `left == right` failed: exit code mismatch for setup\n  left: -1\n right: 0");
}

// Windows reports a crash as an exception code in place of the exit code.
TEST_F(Checks, AnExceptionCodeNeverMatchesOnWindows) {
  // As a signed 32-bit number 0xC0000005 is -1073741819. The golden file is given that very
  // number, so the values agree and only the recognition of an exception code can fail the check.
  // Elsewhere the number has no such meaning and the run passes.
  const int access_violation = static_cast<int>(0xC0000005u);
  put("setup.exitcode", std::to_string(access_violation));
  const std::string message =
      failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(access_violation)); });
#ifdef _WIN32
  EXPECT_EQ(
      message,
      "exit code mismatch for setup: the run ended with exception 0xC0000005 (STATUS_ACCESS_VIOLATION), "
      "which no golden file can expect (it holds -1073741819)");
#else
  EXPECT_EQ(message, "<no failure>");
#endif
}

TEST_F(Checks, OutputMustMatchByteForByte) {
  put("list_empty.stdout", "a\nb\n");
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "list_empty", exited(0, "a\nb\n")); }),
            "<no failure>");
  // Each row differs from "a\nb\n" in one way: CR LF line ends, no final line feed, one extra
  // space, or nothing printed at all. None of them may be smoothed over.
  const struct {
    std::string out;
    std::string message;
  } mismatches[] = {
      {"a\r\nb\r\n",
       "assertion `left == right` failed\n  left: [97, 13, 10, 98, 13, 10]\n right: [97, 10, 98, 10]"},
      {"a\nb", "assertion `left == right` failed\n  left: [97, 10, 98]\n right: [97, 10, 98, 10]"},
      {"a\nb\n ", "assertion `left == right` failed\n  left: [97, 10, 98, 10, 32]\n right: [97, 10, 98, 10]"},
      {"", "assertion `left == right` failed\n  left: []\n right: [97, 10, 98, 10]"},
  };
  for (const auto& m : mismatches)
    EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "list_empty", exited(0, m.out)); }),
              m.message);
  // The same strictness the other way round: a golden file with CR LF does not accept output with
  // a bare LF.
  put("crlf.stdout", "x\r\n");
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "crlf", exited(0, "x\n")); }),
            "assertion `left == right` failed\n  left: [120, 10]\n right: [120, 13, 10]");
}

TEST_F(Checks, TheGoldenFileIsReadOnlyByTheCheck) {
  // A missing golden file surfaces from the check itself, after the run it judges.
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(0)); }),
            "Failed to read " + dir.path() + "/setup.exitcode: " + ::golden::testing::system_errors::missing_file().display());
  // The output is empty here, and still a missing file does not count as an empty expectation.
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "list_empty", exited(0)); }),
            "Failed to read " + dir.path() + "/list_empty.stdout: " + ::golden::testing::system_errors::missing_file().display());
}

TEST(StderrToken, IsFoundAsAnExactSubstringOfTheDecodedText) {
  const std::string templ = "setup stderr should contain 'READY:testid', got: {}";
  // Decodes before it searches, as a case does, so the rows below cover both steps. They show that
  // letter case and inner spaces count, and that empty standard error gives a message ending right
  // after "got: ".
  const auto check = [&](const std::string& err) {
    return failure_message(
        [&] { check_stderr_token(decode_stderr(exited(0, {}, err)), "READY:testid", templ); });
  };
  EXPECT_EQ(check("zix: READY:testid\n"), "<no failure>");
  EXPECT_EQ(check("ready:testid\n"), "setup stderr should contain 'READY:testid', got: ready:testid\n");
  EXPECT_EQ(check("READY: testid\n"), "setup stderr should contain 'READY:testid', got: READY: testid\n");
  EXPECT_EQ(check(""), "setup stderr should contain 'READY:testid', got: ");
  // Invalid bytes become U+FFFD before the search, so a token split by them is not found.
  EXPECT_EQ(check("READY:\xfftestid\xc3\n"),
            "setup stderr should contain 'READY:testid', got: READY:\uFFFDtestid\uFFFD\n");
}

TEST(StderrToken, TheMessageShowsTheTextWithControlCharactersEscaped) {
  // Printed raw, these sequences would act on the terminal that shows the report, for instance by
  // setting its title or moving the cursor up a line. ESC, BEL and CR are therefore written as
  // escapes, while the tab and the line feed stay as they are.
  EXPECT_EQ(failure_message([] {
              check_stderr_token("\x1B]0;title\x07\x1B]52;c;aGk=\x07\x1B[1A\r\tdone\n", "READY",
                                 "got: {}");
            }),
            "got: \\x1B]0;title\\x07\\x1B]52;c;aGk=\\x07\\x1B[1A\\r\tdone\n");
}

TEST(StderrToken, TheSearchSeesTheWholeTextAndTheMessageOnlyItsEnds) {
  // With L for shown_text_limit the text has 8L + 10 characters, and TOKEN lies at 4L + 5, far
  // from both ends. A search of the shortened text would miss it.
  std::string flood = "head " + std::string(8 * shown_text_limit, 'x') + " tail";
  const std::size_t middle = flood.size() / 2;
  flood.replace(middle, 5, "TOKEN");
  EXPECT_EQ(failure_message([&] { check_stderr_token(flood, "TOKEN", "got: {}"); }), "<no failure>");
  const std::string message = failure_message([&] { check_stderr_token(flood, "ABSENT", "got: {}"); });
  // Each end keeps L/2 characters. The first holds "head " and L/2 - 5 times x, the last mirrors
  // it with " tail", and the marker counts the remaining 7L + 10.
  EXPECT_EQ(message, "got: head " + std::string(shown_text_limit / 2 - 5, 'x') +
                         left_out_marker(flood.size() - shown_text_limit) +
                         std::string(shown_text_limit / 2 - 5, 'x') + " tail");
}

TEST(ByteList, ALongListKeepsItsStartAndEnd) {
  // Twice the limit, with a different byte in each half. The kept start is then all 97 and the
  // kept end all 98, and the marker between them must count exactly shown_byte_list_limit bytes
  // left out.
  const std::string bytes = std::string(shown_byte_list_limit, 'a') + std::string(shown_byte_list_limit, 'b');
  const std::string list = byte_list(bytes);
  EXPECT_TRUE(list.starts_with("[97, 97, ")) << list.substr(0, 20);
  EXPECT_TRUE(list.ends_with(", 98, 98]")) << list.substr(list.size() - 20);
  EXPECT_NE(list.find(", 97, " + left_out_marker(shown_byte_list_limit) + ", 98, "), std::string::npos);
  // The two halves meet in the middle, which is the part left out, so 97 and 98 must never stand
  // side by side.
  EXPECT_EQ(list.find("97, 98"), std::string::npos);
}

TEST(StderrToken, ValidTextIsSeenWhereItWasCapturedNotCopied) {
  const CommandResult valid = exited(0, {}, "zix: READY:testid\n");
  // Equal pointers prove that the view looks into the captured bytes. The CommandResult must
  // therefore outlive the decoded text that was taken from it.
  EXPECT_EQ(decode_stderr(valid).view().data(), valid.stderr_bytes.data());
  // A replacement character is not in the captured bytes, so this view has to show text that was
  // decoded separately.
  const CommandResult invalid = exited(0, {}, "\xff");
  EXPECT_EQ(decode_stderr(invalid).view(), "\uFFFD");
}

TEST(StderrToken, TheTemplateReceivesTheTextVerbatim) {
  // Braces in the decoded text are not placeholders.
  EXPECT_EQ(failure_message([] { check_stderr_token("a {} b", "SENT:recvr", "got: {}!"); }), "got: a {} b!");
}

TEST(GoldenAssert, FailsWithTheConditionAsWritten) {
  // The assertion must stay on the line right after this one, because __LINE__ + 1 is the line the
  // failure has to report. Anything put between the two breaks the test.
  const int line = __LINE__ + 1;
  const auto failure = failure_of([] { GOLDEN_ASSERT(1 + 1 == 3); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->payload().display_text(), "assertion failed: 1 + 1 == 3");
  EXPECT_EQ(failure->where().line, static_cast<std::uint32_t>(line));
  EXPECT_EQ(failure_message([] { GOLDEN_ASSERT(2 > 1); }), "<no failure>");
}

TEST_F(Checks, ChecksCarryTheLocationOfTheirCall) {
  put("setup.exitcode", "0");
  // Keep the check on the very next line, as __LINE__ + 1 names it. The check gets no location as
  // an argument, so the one in the failure has to come from the place of the call and not from
  // inside the check.
  const int line = __LINE__ + 1;
  const auto failure = failure_of([&] { check_exit_code_in(dir.path(), "setup", exited(1)); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->where().line, static_cast<std::uint32_t>(line));
  // Only the end of the path is compared, since what stands before it depends on how the compiler
  // was given the file.
  EXPECT_TRUE(std::string_view(failure->where().file).ends_with("checks_test.cpp"));
}

// The case's output gets the difference first; the failure report follows it.
TEST_F(Checks, AnOutputMismatchPrintsADiffBeforeTheFailureReport) {
  put("list_empty.stdout", "alpha\nbeta\n");
  CapturedOutput output;
  EXPECT_EQ(
      failure_message([&] { check_output_in(dir.path(), "list_empty", exited(0, "alpha\ngamma\r\n")); }),
      "assertion `left == right` failed\n  left: [97, 108, 112, 104, 97, 10, 103, 97, 109, 109, 97, 13, 10]\n"
      " right: [97, 108, 112, 104, 97, 10, 98, 101, 116, 97, 10]");
  // The carriage return appears as a visible \r in the added line; otherwise a line that differs
  // only in its line end would look the same on both sides.
  const std::string diff = "standard output differs from the golden file:\n--- " + dir.path() +
                           "/list_empty.stdout (golden)\n+++ standard output of the tool (actual)\n"
                           "@@ -1,2 +1,2 @@\n alpha\n-beta\n+gamma\\r\n";
  EXPECT_TRUE(output.text().starts_with(diff + "\nthread '")) << output.text();
}

// The sandbox home as the tool may print it: natively, with forward slashes, inside JSON.
TEST_F(Checks, OutputNamingTheHomeInEverySpellingMatchesHomePlaceholders) {
  // Registered placeholders stay in force until they are cleared. Clearing at the start drops what
  // an earlier test left, and clearing at the end keeps this home out of later tests.
  clear_case_placeholders();
  const std::string home = "C:\\Users\\me\\Temp\\.tmpAb12";
  runner::golden_path_placeholder("HOME", home);
  put("paths.stdout", "home [HOME]\nslashes [HOME]\njson {\"h\":\"[HOME]\\\\x\"}\nat [..]\n");
  // The three spellings in one output: with backslashes, with forward slashes, and with doubled
  // backslashes as in a JSON string. One registration of HOME has to cover them all.
  const std::string out = "home " + home + "\nslashes C:/Users/me/Temp/.tmpAb12\njson {\"h\":\"" +
                          "C:\\\\Users\\\\me\\\\Temp\\\\.tmpAb12\\\\x\"}\nat 12:00\n";
  CapturedOutput output;
  check_output_in(dir.path(), "paths", exited(0, out));
  EXPECT_EQ(output.text(), "");

  // A changed line is written back with [HOME]; the lines that still match stay as they are.
  ScopedEnv update(update_variable, "1");
  // Replaces the first line and keeps the rest of the output. The last line keeps its [..] in the
  // file although the tool printed 12:00, because it still matches.
  check_output_in(dir.path(), "paths", exited(0, "moved to " + home + "\n" + out.substr(out.find('\n') + 1)));
  EXPECT_EQ(read(dir.path() + "/paths.stdout"),
            "moved to [HOME]\nslashes [HOME]\njson {\"h\":\"[HOME]\\\\x\"}\nat [..]\n");
  clear_case_placeholders();
}

// A placeholder file that no longer matches shows its own lines against the actual ones, then
// fails with the specified text.
TEST_F(Checks, APlaceholderMismatchShowsTheGoldenLinesAgainstTheActualOnes) {
  clear_case_placeholders();
  // The first line matches through its placeholder and so appears as context in the golden
  // spelling, "took [..]s" and not "took 3s". Only the second line counts as changed. In the byte
  // list on the right, 91, 46, 46, 93 is the placeholder as it stands in the file.
  put("paths.stdout", "took [..]s\nold\n");
  CapturedOutput output;
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "paths", exited(0, "took 3s\nnew\n")); }),
            "assertion `left == right` failed\n  left: [116, 111, 111, 107, 32, 51, 115, 10, 110, 101, 119, 10]\n"
            " right: [116, 111, 111, 107, 32, 91, 46, 46, 93, 115, 10, 111, 108, 100, 10]");
  EXPECT_TRUE(output.text().starts_with("standard output differs from the golden file:\n--- " + dir.path() +
                                        "/paths.stdout (golden)\n+++ standard output of the tool (actual)\n"
                                        "@@ -1,2 +1,2 @@\n took [..]s\n-old\n+new\n"))
      << output.text();
}

TEST_F(Checks, TheDiffNamesAProjectGoldenFileRelativeToTheProject) {
  CapturedOutput output;
  // This check works on the project's own golden file and not on one in the test's directory. It
  // relies on the fixture having update mode off: with it on, the extra line would be written into
  // that file.
  const std::string golden = read(golden_dir() + "/list_empty.stdout");
  (void)failure_message([&] { check_output("list_empty", exited(0, golden + "extra\n")); });
  EXPECT_TRUE(
      output.text().starts_with("standard output differs from the golden file:\n"
                                "--- tests/golden/zix/list_empty.stdout (golden)\n"))
      << output.text();
}

TEST_F(Checks, AnExitCodeMismatchPrintsTheToolsStandardErrorFirst) {
  put("setup.exitcode", "0\n");
  CapturedOutput output;
  // The numbers alone rarely explain a failed run, so the tool's own words are printed ahead of
  // the report. The failure text itself stays free of them.
  EXPECT_EQ(
      failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(3, "", "zix: disk full\n")); }),
      "assertion `left == right` failed: exit code mismatch for setup\n  left: 3\n right: 0");
  EXPECT_TRUE(output.text().starts_with("standard error of the tool:\nzix: disk full\n\nthread '"))
      << output.text();
}

TEST_F(Checks, PassingChecksPrintNothing) {
  put("setup.exitcode", "0\n");
  put("list_empty.stdout", "a\n");
  CapturedOutput output;
  // Standard error holds text here, which must stay unseen as long as the checks pass.
  check_exit_code_in(dir.path(), "setup", exited(0, "a\n", "noise\n"));
  check_output_in(dir.path(), "list_empty", exited(0, "a\n", "noise\n"));
  EXPECT_EQ(output.text(), "");
}

// In update mode the exit-code and output checks make the golden files hold what the tool did,
// writing only files whose value differs.
TEST_F(Checks, UpdateModeWritesOnlyTheGoldenFilesThatDiffer) {
  ScopedEnv update(update_variable, "1");
  // Surrounding white space, a plus sign and CR LF still read as 3, so this file already holds the
  // right value and must keep its exact bytes.
  put("same.exitcode", " +3\r\n");
  put("other.exitcode", "0\n");
  // Not a whole number, so judging could not use it. An update replaces it and does not fail on
  // it.
  put("bad.exitcode", "1.0");
  put("same.stdout", "x\r\ny");
  put("other.stdout", "old\n");
  CapturedOutput output;
  // The count runs on across tests, so only its growth during this one is compared.
  const std::size_t before = golden_files_written();
  const struct {
    const char* name;
    bool output_check;
    CommandResult result;
    std::string file;
  } runs[] = {
      {"same", false, exited(3), " +3\r\n"},
      {"other", false, exited(3), "3\n"},
      {"bad", false, exited(1), "1\n"},
      {"missing", false, exited(9), "9\n"},
      {"same", true, exited(0, "x\r\ny"), "x\r\ny"},
      {"other", true, exited(0, "new\r\nno line feed"), "new\r\nno line feed"},
      {"missing", true, exited(0, ""), ""},
  };
  // Both kinds of check use the same names without clashing, as the ending .stdout or .exitcode
  // keeps their files apart.
  for (const auto& run : runs) {
    EXPECT_EQ(failure_message([&] {
                if (run.output_check)
                  check_output_in(dir.path(), run.name, run.result);
                else
                  check_exit_code_in(dir.path(), run.name, run.result);
              }),
              "<no failure>")
        << run.name;
    EXPECT_EQ(read(dir.path() + "/" + run.name + (run.output_check ? ".stdout" : ".exitcode")), run.file)
        << run.name;
  }
  // Written are other, bad and missing as exit codes, and other and missing as outputs. The last
  // is written although the output is empty, because an absent file is not the same as an empty
  // one. The two files named same are left alone.
  EXPECT_EQ(golden_files_written() - before, 5u);
  EXPECT_EQ(output.text(), "golden file written: " + dir.path() + "/other.exitcode\ngolden file written: " +
                               dir.path() + "/bad.exitcode\ngolden file written: " + dir.path() +
                               "/missing.exitcode\ngolden file written: " + dir.path() +
                               "/other.stdout\ngolden file written: " + dir.path() + "/missing.stdout\n");
}

// Update mode never turns a crash into an expectation: the case fails naming the signal, shows
// the tool's standard error, and every golden file stays as it was (or absent).
TEST_F(Checks, UpdateModeNeverRecordsARunEndedByASignal) {
  ScopedEnv update(update_variable, "1");
  put("setup.exitcode", "0\n");
  put("list_empty.stdout", "old\n");
  // The run has some output, so there is something an update could have recorded; it must be
  // refused because of how the run ended.
  const CommandResult segfault{std::nullopt, platform::ByteBuffer("partial"),
                               platform::ByteBuffer("zix: oops\n"), SIGSEGV};
  const std::size_t before = golden_files_written();
  const std::string why = ": the run was ended by signal 11 (SIGSEGV), which no golden file can expect";
  const struct {
    const char* name;
    bool output_check;
    std::string message;
  } runs[] = {
      {"setup", false, "exit code of setup not written to " + dir.path() + "/setup.exitcode" + why},
      {"new_case", false, "exit code of new_case not written to " + dir.path() + "/new_case.exitcode" + why},
      {"list_empty", true,
       "standard output of list_empty not written to " + dir.path() + "/list_empty.stdout" + why},
  };
  for (const auto& run : runs) {
    // A new capture for each run, so that each output can be checked from its very start.
    CapturedOutput output;
    EXPECT_EQ(failure_message([&] {
                if (run.output_check)
                  check_output_in(dir.path(), run.name, segfault);
                else
                  check_exit_code_in(dir.path(), run.name, segfault);
              }),
              run.message);
    EXPECT_TRUE(output.text().starts_with(
        "the run was ended by signal 11 (SIGSEGV)\nstandard error of the tool:\nzix: oops\n\nthread '"))
        << output.text();
  }
  EXPECT_EQ(read(dir.path() + "/setup.exitcode"), "0\n");
  EXPECT_EQ(read(dir.path() + "/list_empty.stdout"), "old\n");
  // The refusal has to come before the file is created, or an empty golden file would be left for
  // a case that never had one.
  EXPECT_FALSE(platform::path_exists(dir.path() + "/new_case.exitcode"));
  EXPECT_EQ(golden_files_written(), before);
}

// Judging, what a crashed run printed never passes, even when the golden file holds exactly it:
// the check fails naming the signal before any comparison, so nothing is proposed either.
TEST_F(Checks, JudgingNeverPassesTheOutputOfARunEndedByASignal) {
  const CommandResult segfault{std::nullopt, platform::ByteBuffer("partial\n"), platform::ByteBuffer("zix: oops\n"),
                               SIGSEGV};
  // The same crash seen through bash, which reports 128 + 11 = 139 as an ordinary exit code. Only
  // through_shell tells it apart from a tool that returned 139 itself.
  CommandResult through_bash = exited(139, "partial\n");
  through_bash.through_shell = true;
  put("list_empty.stdout", "partial\n");
  // The cast gives both pointers one type: through_bash is not const, and a braced list with two
  // pointer types has no type that the loop could deduce.
  for (const CommandResult* run : {&segfault, static_cast<const CommandResult*>(&through_bash)}) {
    CapturedOutput output;
    EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "list_empty", *run); }),
              "standard output of list_empty not compared with " + dir.path() + "/list_empty.stdout: " +
                  abnormal_end_text(*run) + ", which no golden file can expect");
    EXPECT_EQ(output.text().find("golden file proposed"), std::string::npos) << output.text();
  }
  // The same bytes from a run that ended normally do pass, so it was the way the runs ended that
  // failed them above.
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "list_empty", exited(0, "partial\n")); }),
            "<no failure>");
  EXPECT_EQ(read(dir.path() + "/list_empty.stdout"), "partial\n");
}

// Through bash a crash is exit code 128 + n: update mode does not record it, and a golden file
// holding that code does not let the crash pass.
TEST_F(Checks, AShellFormRunEndedByASignalIsNeitherRecordedNorExpected) {
  // 139 - 128 = 11, which is the SIGSEGV named in the expected text.
  CommandResult crashed = exited(139, "", "SENT:recvr\n");
  crashed.through_shell = true;
  const std::string meaning = "bash's exit code 139: the tool was ended by signal 11 (SIGSEGV)";
  const std::string shown = meaning + "\nstandard error of the tool:\nSENT:recvr\n\nthread '";
  put("deliver.exitcode", "0\n");
  {
    ScopedEnv update(update_variable, "1");
    CapturedOutput output;
    const std::size_t before = golden_files_written();
    EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "deliver", crashed); }),
              "exit code of deliver not written to " + dir.path() + "/deliver.exitcode: " + meaning +
                  ", which no golden file can expect");
    EXPECT_TRUE(output.text().starts_with(shown)) << output.text();
    EXPECT_EQ(golden_files_written(), before);
    EXPECT_EQ(read(dir.path() + "/deliver.exitcode"), "0\n");
  }
  // The golden file now holds the very code that bash returned. Equal numbers must not be enough,
  // and the message adds the held value to show why the file cannot help.
  put("deliver.exitcode", "139\n");
  CapturedOutput output;
  EXPECT_EQ(
      failure_message([&] { check_exit_code_in(dir.path(), "deliver", crashed); }),
      "exit code mismatch for deliver: " + meaning + ", which no golden file can expect (it holds 139)");
  EXPECT_TRUE(output.text().starts_with(shown)) << output.text();
  // A direct run's 139 is the tool's own exit code.
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "deliver", exited(139)); }), "<no failure>");
}

#ifndef _WIN32
// What is not a regular file is never read nor replaced, in either mode: a FIFO would block the
// run, a device feed it without end.
TEST_F(Checks, AGoldenFileThatIsNotARegularFileFailsNamingItWithoutBlocking) {
  // Opening a FIFO to read waits until something opens it to write, and nothing does here. A check
  // that opened the file before looking at its type would hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((dir.path() + "/setup.exitcode").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "/list_empty.stdout").c_str(), 0600), 0);
  const std::string not_regular =
      ": not a regular file (a FIFO, a device or a socket is never read as a golden file)";
  // "0" judges and "1" updates. The update run matters as much, because writing would put a
  // regular file in the place of the FIFO or wait on it.
  for (const char* update : {"0", "1"}) {
    ScopedEnv mode(update_variable, update);
    EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(0)); }),
              "Failed to read " + dir.path() + "/setup.exitcode" + not_regular)
        << update;
    EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "list_empty", exited(0, "x")); }),
              "Failed to read " + dir.path() + "/list_empty.stdout" + not_regular)
        << update;
  }
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() + "/setup.exitcode").c_str(), &info), 0);
  // Shows that the update run left the FIFO itself in place.
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
#endif

TEST_F(Checks, UpdateModeCreatesAMissingGoldenDirectory) {
  ScopedEnv update(update_variable, "yes");
  // None of these three levels exists yet, so the update has to create the whole chain before it
  // can write the file.
  const std::string nested = dir.path() + "/tests/golden/zix";
  check_exit_code_in(nested, "new_case", exited(2));
  EXPECT_EQ(read(nested + "/new_case.exitcode"), "2\n");
}

TEST_F(Checks, AGoldenFileThatCannotBeWrittenFailsTheCase) {
  ScopedEnv update(update_variable, "1");
  // A regular file takes the name that the check needs as a directory, so the write must fail. The
  // expected reason comes from a helper, not from a fixed text, as its wording belongs to the
  // system.
  put("blocked", "a file where a directory should be");
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path() + "/blocked", "setup", exited(2)); }),
            "Failed to write " + dir.path() + "/blocked/setup.exitcode: " +
                ::golden::testing::system_errors::not_a_directory().display());
}

TEST_F(Checks, EmptyOrZeroUpdateValuesStillJudge) {
  put("setup.exitcode", "0\n");
  // A variable that is set but empty must count as off, like "0". If being set were enough, the
  // mismatch would be written to the file and the case would pass.
  for (const char* value : {"", "0"}) {
    ScopedEnv update(update_variable, value);
    EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(2)); }),
              "assertion `left == right` failed: exit code mismatch for setup\n  left: 2\n right: 0")
        << value;
  }
  EXPECT_EQ(read(dir.path() + "/setup.exitcode"), "0\n");
}

// What the tool printed that would read as a placeholder is escaped when it is written: after
// an update the golden file accepts that output, and no other.
TEST_F(Checks, AnUpdateNeverWidensWhatTheGoldenFileAccepts) {
  clear_case_placeholders();
  runner::golden_path_placeholder("HOME", "C:\\Users\\me");
  put("list_empty.stdout", "recvr\n");
  // Three lines that mean something in a golden file, printed here as plain text: a line of three
  // dots, [..] and [HOME]. The last line also holds the real home, which should still become a
  // placeholder.
  const std::string printed = "recvr\n...\n[..]\n[HOME] is C:/Users/me\n";
  {
    ScopedEnv update(update_variable, "1");
    CapturedOutput output;
    check_output_in(dir.path(), "list_empty", exited(0, printed));
  }
  // Literal dots get a backslash and literal brackets are doubled. The real home becomes [HOME],
  // so [[HOME]] and [HOME] on one line mean the printed word and the path.
  EXPECT_EQ(read(dir.path() + "/list_empty.stdout"), "recvr\n\\...\n[[..]]\n[[HOME]] is [HOME]\n");
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "list_empty", exited(0, printed)); }),
            "<no failure>");
  // Each text would pass if a part of the escaping were lost. The first puts other lines where the
  // dots were, the second has the path where the word [HOME] was printed, and the third ends after
  // the first line.
  for (const std::string other : {"recvr\nSegmentation fault\nrm -rf done\n[HOME] is C:/Users/me\n",
                                  "recvr\n...\n[..]\nC:/Users/me is C:/Users/me\n", "recvr\n"}) {
    CapturedOutput output;
    EXPECT_TRUE(failure_message([&] {
                  check_output_in(dir.path(), "list_empty", exited(0, other));
                }).starts_with("assertion `left == right` failed"))
        << other;
  }
  clear_case_placeholders();
}

// Lines of a golden file without placeholders that still match stay as they are, even where
// a registered value would be written as its placeholder; only the changed lines are new.
TEST_F(Checks, AnUpdateOfAPlainGoldenFileKeepsItsMatchingLines) {
  clear_case_placeholders();
  runner::golden_path_placeholder("HOME", "C:\\Users\\me");
  // The file spells the home out and has no placeholder. Rewriting it as a whole would turn the
  // first and last lines into [HOME] although nothing about them changed.
  put("plain.stdout", "home C:/Users/me\nold\nend C:/Users/me\n");
  ScopedEnv update(update_variable, "1");
  CapturedOutput output;
  check_output_in(dir.path(), "plain",
                  exited(0, "home C:/Users/me\nnew C:/Users/me [..]\nend C:/Users/me\n"));
  // Only the middle line takes the new form: its path becomes [HOME], and the printed [..] is
  // doubled so that it stays literal.
  EXPECT_EQ(read(dir.path() + "/plain.stdout"), "home C:/Users/me\nnew [HOME] [[..]]\nend C:/Users/me\n");
  clear_case_placeholders();
}

// Whatever the golden file held, the output it was updated to passes the next run.
TEST_F(Checks, AnUpdatedGoldenFileMatchesTheOutputItWasUpdatedTo) {
  // Outputs that are easy to write back wrongly: one without a final line feed, one with an empty
  // line before literal dots, and one whose first line already looks like escaped dots. In the
  // first two the old file also holds placeholders that could be kept by mistake.
  const struct {
    const char* golden;
    const char* printed;
  } table[] = {
      {"x\n...\n", "b"},
      {"a\n[..]\n...\nz\n", "a\n\n...\n"},
      {"a\n", "\\...\n...\n"},
  };
  for (const auto& row : table) {
    put("case.stdout", row.golden);
    {
      ScopedEnv update(update_variable, "1");
      CapturedOutput output;
      check_output_in(dir.path(), "case", exited(0, row.printed));
    }
    // Update mode ended with the block above, so this call judges the file that was just written.
    // A mismatch prints the old file, the output and the new file.
    EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "case", exited(0, row.printed)); }),
              "<no failure>")
        << row.golden << " / " << row.printed << " -> " << read(dir.path() + "/case.stdout");
  }
}

// A large output that differs from its golden file in the last byte: the diff shows the lines
// around the difference, numbered as in the whole file, and the byte lists their ends.
TEST_F(Checks, ALargeOutputIsShownByTheLinesAroundTheDifference) {
  std::string printed;
  for (int i = 1; i <= 200000; ++i) printed += "line " + std::to_string(i) + "\n";
  std::string golden = printed;
  golden.back() = '!';
  put("large.stdout", golden);
  CapturedOutput output;
  // The expected text is built with the same functions because the byte lists are shortened at
  // this size. What is tested here is that the check passes both whole values to them.
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "large", exited(0, printed)); }),
            equality_failure_text(std::nullopt, byte_list(printed), byte_list(golden)));
  // Three lines of context and the changed one make the 4 in the hunk header, which starts at
  // 200000 - 3 = 199997.
  EXPECT_TRUE(output.text().starts_with(
      "standard output differs from the golden file:\n--- " + dir.path() +
      "/large.stdout (golden)\n+++ standard output of the tool (actual)\n@@ -199997,4 +199997,4 @@\n line "
      "199997\n"
      " line 199998\n line 199999\n-line 200000!\n\\ No newline at end of file\n+line 200000\n\nthread '"))
      << output.text().substr(0, 400);

  ScopedEnv update(update_variable, "1");
  check_output_in(dir.path(), "large", exited(0, printed));
  // The shortening applies only to what is shown: the update writes all 200000 lines.
  EXPECT_EQ(read(dir.path() + "/large.stdout"), printed);
}

}  // namespace
}  // namespace runner::cases
