/*
 * Checks how golden files are found, read and parsed, and what a failure says. The first tests
 * feed text straight to trim_white_space and parse_int32. The GoldenFiles fixture then writes
 * small files into a temporary directory and reads them back through the functions ending in _in,
 * which take the directory as an argument. The last tests cover the suite's own golden directory
 * and read_golden_file, which returns its error instead of raising it.
 */
#include "runner/cases/golden_files.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "runner/cases/paths.h"
#include "tests/golden_zix/zix_suite.h"
#include "tests/support/case_checks.h"

namespace runner::cases {
namespace {

using ::golden::project_dir;
using ::golden::testing::failure_message;
using ::golden::testing::failure_of;
using ::golden::testing::fixture_dir;
namespace system_errors = ::golden::testing::system_errors;

TEST(ExitCodeText, TrimsUnicodeWhiteSpaceAndParsesASignedDecimal) {
  const struct {
    std::string text;
    std::int32_t value;
  } cases[] = {
      {"0", 0},
      {"0\n", 0},
      {"0\r\n", 0},
      {" 0 ", 0},
      {"\t\v\f7\n\n", 7},
      {"+3", 3},
      {"-1", -1},
      {"\u00a0\u30002\u2029\u0085", 2},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_int32(trim_white_space(c.text));
    // ASSERT ends the test here, because std::get on the wrong alternative would throw.
    ASSERT_TRUE(std::holds_alternative<std::int32_t>(parsed)) << c.text;
    EXPECT_EQ(std::get<std::int32_t>(parsed), c.value) << c.text;
  }
}

// Text that is blank after trimming counts as empty, but a lone sign is an invalid digit. The
// overflow rows lie one step outside the range, 2147483648 and -2147483649, and the row of twenty
// nines does not even fit 64 bits.
TEST(ExitCodeText, NamesTheKindOfEveryParseError) {
  const struct {
    std::string text;
    IntParseError error;
  } cases[] = {
      {"", IntParseError::empty},
      {" \r\n\u3000", IntParseError::empty},
      {"1.0", IntParseError::invalid_digit},
      {"0x1", IntParseError::invalid_digit},
      {"-", IntParseError::invalid_digit},
      {"+", IntParseError::invalid_digit},
      {"1 2", IntParseError::invalid_digit},
      {"+-1", IntParseError::invalid_digit},
      {"\u0661", IntParseError::invalid_digit},   // a digit, but not an ASCII one
      {"\u200b0", IntParseError::invalid_digit},  // zero-width space is no White_Space
      {"2147483648", IntParseError::positive_overflow},
      {"99999999999999999999", IntParseError::positive_overflow},
      {"-2147483649", IntParseError::negative_overflow},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_int32(trim_white_space(c.text));
    ASSERT_TRUE(std::holds_alternative<IntParseError>(parsed)) << c.text;
    EXPECT_EQ(std::get<IntParseError>(parsed), c.error) << c.text;
  }
  EXPECT_EQ(describe(IntParseError::empty), "integer parse error (kind: empty)");
  EXPECT_EQ(describe(IntParseError::invalid_digit), "integer parse error (kind: invalid digit)");
  EXPECT_EQ(describe(IntParseError::positive_overflow), "integer parse error (kind: positive overflow)");
  EXPECT_EQ(describe(IntParseError::negative_overflow), "integer parse error (kind: negative overflow)");
}

// GoogleTest builds a new fixture object for each test, so every test starts with a directory of
// its own and file names may repeat between tests.
class GoldenFiles : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes) {
    // write_whole_file returns something that tests true on an error, hence ASSERT_FALSE. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    ASSERT_FALSE(platform::write_whole_file(dir.path() + "/" + name, bytes));
  }
  platform::TempDir dir = fixture_dir();
};

TEST_F(GoldenFiles, ReadsTheExitCodeOfACase) {
  put("setup.exitcode", "0\r\n");
  put("deliver.exitcode", "-1\n");
  // The reader adds ".exitcode" to the case name, so the tests pass the bare name.
  EXPECT_EQ(read_golden_exitcode_in(dir.path(), "setup"), 0);
  EXPECT_EQ(read_golden_exitcode_in(dir.path(), "deliver"), -1);
}

// Two forms of message are expected. When the file cannot be read or is not UTF-8, the message has
// the path and the reason; when the text is no integer, it has only the kind of parse error.
TEST_F(GoldenFiles, ReportsEachFailureWithThePathAndTheReason) {
  put("bad_utf8.exitcode", "0\xff\n");
  put("fraction.exitcode", "1.0\n");
  put("blank.exitcode", "  \n");
  put("huge.exitcode", "2147483648");
  put("tiny.exitcode", "-2147483649");
  // A directory under the golden file's name gives a path that exists but cannot be read as a
  // file.
  ASSERT_FALSE(platform::create_directories(dir.path() + "/directory.exitcode"));
  const std::string d = dir.path();
  const struct {
    std::string case_name;
    std::string message;
  } cases[] = {
      {"missing", "Failed to read " + d + "/missing.exitcode: " + system_errors::missing_file().display()},
      {"directory", "Failed to read " + d + "/directory.exitcode: " + system_errors::is_a_directory().display()},
      {"bad_utf8", "Failed to read " + d + "/bad_utf8.exitcode: stream did not contain valid UTF-8"},
      {"fraction", "unexpected error result: integer parse error (kind: invalid digit)"},
      {"blank", "unexpected error result: integer parse error (kind: empty)"},
      {"huge", "unexpected error result: integer parse error (kind: positive overflow)"},
      {"tiny", "unexpected error result: integer parse error (kind: negative overflow)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_message([&] { read_golden_exitcode_in(d, c.case_name); }), c.message);
}

TEST_F(GoldenFiles, AMissingGoldenDirectoryFailsEveryRead) {
  const std::string missing = dir.path() + "/tests/golden/zix";
  // Here the folder itself is absent, which has its own expected error, apart from the one for a
  // missing file in an existing folder.
  EXPECT_EQ(failure_message([&] { read_golden_exitcode_in(missing, "setup"); }),
            "Failed to read " + missing + "/setup.exitcode: " + system_errors::missing_folder().display());
  EXPECT_EQ(failure_message([&] { read_golden_stdout_in(missing, "list_empty"); }),
            "Failed to read " + missing + "/list_empty.stdout: " + system_errors::missing_folder().display());
}

TEST_F(GoldenFiles, ThePathIsShownWithInvalidBytesReplaced) {
  const std::string odd = dir.path() + "/odd\xff";
  // The directory does exist, so the error concerns the file inside it. The read uses the raw
  // byte, and only the message shows U+FFFD in its place.
  ASSERT_FALSE(platform::create_directories(odd));
  EXPECT_EQ(
      failure_message([&] { read_golden_exitcode_in(odd, "setup"); }),
      "Failed to read " + dir.path() + "/odd\uFFFD/setup.exitcode: No such file or directory (os error 2)");
}

TEST_F(GoldenFiles, StandardOutputIsReadAsRawBytes) {
  // The length 8 is given because the bytes include a zero, at which a plain string literal would
  // end. The carriage return, the invalid byte FF and the final space must all come back
  // unchanged.
  const std::string bytes("a\r\nb\xff\n\0 ", 8);
  put("list_empty.stdout", bytes);
  EXPECT_EQ(read_golden_stdout_in(dir.path(), "list_empty"), bytes);
  put("empty.stdout", "");
  EXPECT_EQ(read_golden_stdout_in(dir.path(), "empty"), "");
}

TEST_F(GoldenFiles, FailuresCarryTheCallersLocation) {
  // This must stay directly above the call, since the expected line is counted from here. The
  // default argument takes the location where the reader is called, inside the lambda.
  const int line = __LINE__ + 1;
  const auto failure = failure_of([&] { read_golden_exitcode_in(dir.path(), "missing"); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->where().line, static_cast<std::uint32_t>(line));
  EXPECT_TRUE(std::string_view(failure->where().file).ends_with("golden_files_test.cpp"));
}

TEST(GoldenDir, LiesInTheProjectDirectory) {
  EXPECT_EQ(golden_dir(), std::string(project_dir()) + "/tests/golden/zix");
  // The suite's own golden files are complete and readable.
  for (const char* name : {"list_empty", "unknown_cmd", "stop_nonexistent", "cleanup_session_empty",
                           "session_resume_empty", "setup", "deliver", "deliver_no_target", "stop_all"})
    EXPECT_EQ(failure_message([&] { read_golden_exitcode(name); }), "<no failure>") << name;
}

// A file of exactly the limit is read whole, a larger one is refused without being kept.
TEST(ReadGoldenFile, RefusesAFileAboveTheLimit) {
  const platform::TempDir dir = fixture_dir();
  const std::string path = dir.path() + "/big.stdout";
  ASSERT_FALSE(platform::write_whole_file(path, std::string(100, 'b')));
  std::string out;
  // The limit is inclusive: 100 bytes pass with a limit of 100 and are refused with 99.
  EXPECT_EQ(read_golden_file(path, out, 100), std::nullopt);
  EXPECT_EQ(out, std::string(100, 'b'));
  const auto refused = read_golden_file(path, out, 99);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->reason, "larger than 99 bytes, the limit for a golden file");
  EXPECT_FALSE(refused->missing);
  // The buffer still held the hundred bytes of the first read, so this shows that a refusal
  // empties it.
  EXPECT_EQ(out, "");
  EXPECT_EQ(read_golden_file(path, out, std::size_t{1} << 30), std::nullopt);
  EXPECT_EQ(golden_file_size_limit, std::size_t{1} << 30);
}

// The flag `missing` separates an absent file from other failures: the directory exists, so
// reading it fails with the flag unset.
TEST(ReadGoldenFile, TellsAMissingFileFromOneThatCannotBeRead) {
  const platform::TempDir dir = fixture_dir();
  std::string out;
  const auto missing = read_golden_file(dir.path() + "/absent", out);
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->missing);
  const auto directory = read_golden_file(dir.path(), out);
  ASSERT_TRUE(directory.has_value());
  EXPECT_FALSE(directory->missing);
}

}  // namespace
}  // namespace runner::cases
