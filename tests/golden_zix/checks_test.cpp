#include "tests/golden_zix/checks.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/golden_zix/test_support.h"

namespace golden {
namespace {

using testing::failure_message;
using testing::failure_of;
using testing::fixture_dir;

CommandResult exited(int code, std::string_view out = {}, std::string_view err = {}) {
  return {code, platform::ByteBuffer(out), platform::ByteBuffer(err)};
}

TEST(ByteList, WritesEachByteInDecimal) {
  EXPECT_EQ(byte_list(""), "[]");
  EXPECT_EQ(byte_list("hi\n"), "[104, 105, 10]");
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
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_FALSE(platform::write_whole_file(dir.path() + "/" + name, bytes));
  }
  platform::TempDir dir = fixture_dir();
};

TEST_F(Checks, ExitCodeMismatchShowsTheRunOnTheLeft) {
  put("setup.exitcode", "0\n");
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(0)); }), "<no failure>");
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(2)); }),
            "assertion `left == right` failed: exit code mismatch for setup\n  left: 2\n right: 0");
}

TEST_F(Checks, ARunWithoutAnExitCodeCountsAsMinusOne) {
  const CommandResult killed{std::nullopt, {}, {}};
  put("deliver.exitcode", "-1");
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "deliver", killed); }), "<no failure>");
  put("setup.exitcode", "0");
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", killed); }),
            "assertion `left == right` failed: exit code mismatch for setup\n  left: -1\n right: 0");
}

TEST_F(Checks, OutputMustMatchByteForByte) {
  put("list_empty.stdout", "a\nb\n");
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "list_empty", exited(0, "a\nb\n")); }),
            "<no failure>");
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
  put("crlf.stdout", "x\r\n");
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "crlf", exited(0, "x\n")); }),
            "assertion `left == right` failed\n  left: [120, 10]\n right: [120, 13, 10]");
}

TEST_F(Checks, TheGoldenFileIsReadOnlyByTheCheck) {
  // A missing golden file surfaces from the check itself, after the run it judges.
  EXPECT_EQ(failure_message([&] { check_exit_code_in(dir.path(), "setup", exited(0)); }),
            "Failed to read " + dir.path() + "/setup.exitcode: No such file or directory (os error 2)");
  EXPECT_EQ(failure_message([&] { check_output_in(dir.path(), "list_empty", exited(0)); }),
            "Failed to read " + dir.path() + "/list_empty.stdout: No such file or directory (os error 2)");
}

TEST(StderrToken, IsFoundAsAnExactSubstringOfTheDecodedText) {
  const std::string templ = "setup stderr should contain 'READY:testid', got: {}";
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

TEST(StderrToken, ValidTextIsSeenWhereItWasCapturedNotCopied) {
  const CommandResult valid = exited(0, {}, "zix: READY:testid\n");
  EXPECT_EQ(decode_stderr(valid).view().data(), valid.stderr_bytes.data());
  const CommandResult invalid = exited(0, {}, "\xff");
  EXPECT_EQ(decode_stderr(invalid).view(), "\uFFFD");
}

TEST(StderrToken, TheTemplateReceivesTheTextVerbatim) {
  // Braces in the decoded text are not placeholders.
  EXPECT_EQ(failure_message([] { check_stderr_token("a {} b", "SENT:recvr", "got: {}!"); }), "got: a {} b!");
}

TEST(GoldenAssert, FailsWithTheConditionAsWritten) {
  const int line = __LINE__ + 1;
  const auto failure = failure_of([] { GOLDEN_ASSERT(1 + 1 == 3); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->payload().display_text(), "assertion failed: 1 + 1 == 3");
  EXPECT_EQ(failure->where().line, static_cast<std::uint32_t>(line));
  EXPECT_EQ(failure_message([] { GOLDEN_ASSERT(2 > 1); }), "<no failure>");
}

TEST_F(Checks, ChecksCarryTheLocationOfTheirCall) {
  put("setup.exitcode", "0");
  const int line = __LINE__ + 1;
  const auto failure = failure_of([&] { check_exit_code_in(dir.path(), "setup", exited(1)); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->where().line, static_cast<std::uint32_t>(line));
  EXPECT_TRUE(std::string_view(failure->where().file).ends_with("checks_test.cpp"));
}

}  // namespace
}  // namespace golden
