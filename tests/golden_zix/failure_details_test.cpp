/*
 * Checks the failure texts against CommandResult values built by hand, so no process is started
 * and the outcome does not depend on timing. The helpers ended, killed and exception each build
 * one way for a run to finish, and the tables pair such results with the full text expected.
 * Further tests cover the tail of the streams: the forty-line cut, the decoding of bad bytes, the
 * escaping of control characters and the size limit.
 */
#include "runner/cases/failure_details.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "runner/golden/shown_text.h"

namespace runner::cases {

using runner::golden::left_out_marker;
using runner::golden::shown_text_limit;
namespace {

// The braces fill the result in field order: exit status, standard output, standard error, signal,
// shell flag. Signal 0 stands for a run that no signal ended.
CommandResult ended(int code, std::string_view err = {}, bool through_shell = false) {
  return {code, {}, platform::ByteBuffer(err), 0, through_shell};
}

// A run ended by a signal has no exit status, hence nullopt and not some number.
CommandResult killed(int signal) { return {std::nullopt, {}, {}, signal, false}; }

// A Windows exit code as the platform reports it: the 32-bit value, read as signed.
CommandResult exception(std::uint32_t code, bool through_shell = false) {
  // 0xC0000005 becomes -1073741819 here, so the rows can be written in the familiar hexadecimal
  // form while the status field gets the signed value.
  return ended(static_cast<std::int32_t>(code), "", through_shell);
}

// The signal numbers are Linux's, which Windows's bash builds share for these signals.
constexpr int sigkill = 9;
constexpr int sigsegv = 11;

TEST(OutputDifference, NamesTheGoldenFileAndTheToolsSide) {
  EXPECT_EQ(output_difference("tests/golden/zix/list_empty.stdout", "alpha\n", "alpha\nbeta"),
            "standard output differs from the golden file:\n"
            "--- tests/golden/zix/list_empty.stdout (golden)\n"
            "+++ standard output of the tool (actual)\n"
            "@@ -1 +1,2 @@\n"
            " alpha\n"
            "+beta\n"
            "\\ No newline at end of file\n");
}

// The same number is read differently by the kind of run: 137 from a direct run has no meaning,
// while through the shell it is 128 + 9 and names SIGKILL. The rows 192 and 193 stand on both
// sides of the upper end, signal 64.
TEST(ExitCodeMeaning, NamesTheSignalOrWhatBashsCodeSays) {
  const struct {
    CommandResult result;
    std::string meaning;
  } table[] = {
      {ended(3), ""},
      {ended(137), ""},  // a direct run's own exit code means what the tool says it means
      {killed(sigkill), "the run was ended by signal 9 (SIGKILL)"},
      {killed(sigsegv), "the run was ended by signal 11 (SIGSEGV)"},
      {killed(200), "the run was ended by signal 200"},
      {ended(137, "", true), "bash's exit code 137: the tool was ended by signal 9 (SIGKILL)"},
      {ended(143, "", true), "bash's exit code 143: the tool was ended by signal 15 (SIGTERM)"},
      {ended(127, "", true), "bash's exit code 127: the command was not found"},
      {ended(126, "", true), "bash's exit code 126: the command was found but could not be run"},
      {ended(139, "", true), "bash's exit code 139: the tool was ended by signal 11 (SIGSEGV)"},
      {ended(130, "", true), "bash's exit code 130: the tool was ended by signal 2 (SIGINT)"},
      {ended(1, "", true), ""},
      {ended(255, "", true), ""},
      // Every number in the signal range counts, named or not; 128 itself and 193 up do not.
      {ended(162, "", true), "bash's exit code 162: the tool was ended by signal 34"},
      {ended(192, "", true), "bash's exit code 192: the tool was ended by signal 64"},
      {ended(128, "", true), ""},
      {ended(193, "", true), ""},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row. The streamed
  // text tells which row it was.
  for (const auto& row : table) EXPECT_EQ(exit_code_meaning(row.result), row.meaning) << row.meaning;
}

// The failure of a run that did not end by its own exit names the signal, through bash too.
TEST(AbnormalEndText, NamesTheSignalOfADirectAndOfAShellFormRun) {
  EXPECT_EQ(abnormal_end_text(killed(sigsegv)), "the run was ended by signal 11 (SIGSEGV)");
  EXPECT_EQ(abnormal_end_text(ended(139, "", true)),
            "bash's exit code 139: the tool was ended by signal 11 (SIGSEGV)");
  // With neither a status nor a signal there is nothing to name, and the text has to say so
  // instead of being empty.
  EXPECT_EQ(abnormal_end_text({std::nullopt, {}, {}, 0, false}), "the run reported no exit code");
}

// The expected text depends on the platform, so the column holds the Windows wording and the loop
// picks the check. Rows from 0xC0000000 up count as exceptions, with a name where one is known and
// the bare number otherwise; 0xBFFFFFFF is the last value below that range.
TEST(ExitCodeMeaning, NamesTheExceptionThatEndedAWindowsRun) {
  const struct {
    CommandResult result;
    std::string windows_meaning;
  } table[] = {
      {exception(0xC0000005u), "the run ended with exception 0xC0000005 (STATUS_ACCESS_VIOLATION)"},
      {exception(0xC00000FDu), "the run ended with exception 0xC00000FD (STATUS_STACK_OVERFLOW)"},
      {exception(0xC000001Du), "the run ended with exception 0xC000001D (STATUS_ILLEGAL_INSTRUCTION)"},
      {exception(0xC0000094u), "the run ended with exception 0xC0000094 (STATUS_INTEGER_DIVIDE_BY_ZERO)"},
      {exception(0xC0000374u), "the run ended with exception 0xC0000374 (STATUS_HEAP_CORRUPTION)"},
      {exception(0xC0000409u), "the run ended with exception 0xC0000409 (STATUS_STACK_BUFFER_OVERRUN)"},
      {exception(0xC000013Au), "the run ended with exception 0xC000013A (STATUS_CONTROL_C_EXIT)"},
      {exception(0xC0ABCDEFu), "the run ended with exception 0xC0ABCDEF"},
      {exception(0xFFFFFFFFu), "the run ended with exception 0xFFFFFFFF"},
      // bash itself ended by an exception.
      {exception(0xC0000005u, true), "the run ended with exception 0xC0000005 (STATUS_ACCESS_VIOLATION)"},
      // Below the error severity: a warning or an informational status is an ordinary code.
      {exception(0x80000003u), ""},
      {exception(0xBFFFFFFFu), ""},
  };
  for (const auto& row : table) {
#ifdef _WIN32
    EXPECT_EQ(exit_code_meaning(row.result), row.windows_meaning);
#else
    // POSIX exit codes are 0 to 255: these values never come from a run there.
    EXPECT_EQ(exit_code_meaning(row.result), "") << row.windows_meaning;
#endif
  }
}

// Both ends are included and each line ends with a line feed, so lines(62, 100) is 39 lines.
std::string lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Forty lines are shown whole under a plain heading; the forty-first brings the cut and the count.
// In the row with "tail", the unended last line counts too: 101 lines in all, of which 62 to 100
// and "tail" make forty. A missing final line feed is added, and the byte FF turns into the three
// bytes of U+FFFD.
TEST(ExitCodeDetails, ShowsTheLastFortyLinesOfStandardErrorDecoded) {
  const struct {
    CommandResult result;
    std::string details;
  } table[] = {
      {ended(3), "standard error of the tool: empty\n"},
      {ended(3, "zix: no such listener\n"), "standard error of the tool:\nzix: no such listener\n"},
      {ended(3, "no line feed"), "standard error of the tool:\nno line feed\n"},
      {ended(3, "bad \xFF byte\n"), "standard error of the tool:\nbad \xEF\xBF\xBD byte\n"},
      {ended(3, lines(1, 40)), "standard error of the tool:\n" + lines(1, 40)},
      {ended(3, lines(1, 41)), "standard error of the tool (last 40 of 41 lines):\n" + lines(2, 41)},
      {ended(3, lines(1, 100) + "tail"),
       "standard error of the tool (last 40 of 101 lines):\n" + lines(62, 100) + "tail\n"},
      {{std::nullopt, {}, platform::ByteBuffer("Segmentation fault\n"), sigsegv, false},
       "the run was ended by signal 11 (SIGSEGV)\nstandard error of the tool:\nSegmentation fault\n"},
  };
  for (const auto& row : table) EXPECT_EQ(exit_code_details(row.result), row.details);
}

// What the tool wrote is shown, never obeyed: a title change, a clipboard write and cursor
// movement reach the report escaped.
TEST(ExitCodeDetails, EscapesControlCharactersOtherThanLineFeedAndTab) {
  // The doubled backslashes in the expected text stand for visible characters: escape, bell and
  // carriage return are spelled out, while the tab and the line feeds stay as they are.
  EXPECT_EQ(exit_code_details(ended(3, "\x1B]0;pwned\x07\x1B]52;c;aGk=\x07\tx\r\n\x1B[5A\x1B[2Kgone\n")),
            "standard error of the tool:\n\\x1B]0;pwned\\x07\\x1B]52;c;aGk=\\x07\tx\\r\n"
            "\\x1B[5A\\x1B[2Kgone\n");
}

TEST(ExitCodeDetails, ALongTailKeepsItsStartAndEnd) {
  // One line far longer than the limit: its start and end are shown, the middle counted.
  const std::string flood = "begin" + std::string(4 * shown_text_limit, 'x') + "end\n";
  // The flood is a single line, so the line limit cannot shorten it and only the size limit
  // applies. The marker must count the bytes above that limit: 4 * limit + 9 bytes in, 3 * limit +
  // 9 left out.
  const std::string details = exit_code_details(ended(3, flood));
  // The extra 200 bytes leave room for the heading and the marker, which come on top of the limit.
  EXPECT_LT(details.size(), shown_text_limit + 200);
  EXPECT_TRUE(details.starts_with("standard error of the tool:\nbeginxxx")) << details.substr(0, 100);
  EXPECT_TRUE(details.ends_with("xxxend\n")) << details.substr(details.size() - 100);
  EXPECT_NE(details.find(left_out_marker(flood.size() - shown_text_limit)), std::string::npos);

  // Many lines: the last forty, themselves cut when they are too long together.
  std::string many;
  for (int i = 1; i <= 100; ++i) many += "line " + std::to_string(i) + std::string(shown_text_limit / 20, '.') + "\n";
  const std::string tail = exit_code_details(ended(3, many));
  EXPECT_TRUE(tail.starts_with("standard error of the tool (last 40 of 100 lines):\nline 61.")) << tail.substr(0, 80);
  EXPECT_TRUE(tail.ends_with(".\n")) << tail.substr(tail.size() - 80);
  EXPECT_NE(tail.find("bytes left out"), std::string::npos);
  EXPECT_EQ(tail.find("line 60."), std::string::npos);
  EXPECT_LT(tail.size(), shown_text_limit + 200);
}

TEST(TimedOutDetails, ShowsTheLimitAndTheEndOfBothOutputsUntilThen) {
  const auto timed_out = [](std::string out, std::string err) {
    // The signal is set as it would be after a forced end, yet no expected text below mentions it:
    // the line about the time limit takes its place.
    CommandResult result{std::nullopt, platform::ByteBuffer(out), platform::ByteBuffer(err), sigkill, false};
    // The text "1.5" is what the message shows; the duration beside it is the same limit in
    // milliseconds.
    result.timed_out_after = ToolTimeout{std::chrono::milliseconds(1500), "1.5"};
    return result;
  };
  const std::string limit_line =
      "the run outlived GOLDEN_TOOL_TIMEOUT (1.5s) and was ended with everything it started\n";
  const struct {
    CommandResult result;
    std::string details;
  } table[] = {
      {timed_out("", ""), limit_line + "standard output of the tool until then: empty\n" +
                              "standard error of the tool until then: empty\n"},
      {timed_out("listening\n", "waiting for \xFF"),
       limit_line + "standard output of the tool until then:\nlistening\n" +
           "standard error of the tool until then:\nwaiting for \xEF\xBF\xBD\n"},
      {timed_out("\x1B[2J", "\x1B]52;c;aGk=\x07"),
       limit_line + "standard output of the tool until then:\n\\x1B[2J\n" +
           "standard error of the tool until then:\n\\x1B]52;c;aGk=\\x07\n"},
      {timed_out(lines(1, 41), lines(1, 3)),
       limit_line + "standard output of the tool until then (last 40 of 41 lines):\n" + lines(2, 41) +
           "standard error of the tool until then:\n" + lines(1, 3)},
  };
  // Each stream is cut by itself, so in the last row only standard output, with 41 lines, gets the
  // count in its heading.
  for (const auto& row : table) EXPECT_EQ(timed_out_details(row.result), row.details);
}

}  // namespace
}  // namespace runner::cases
