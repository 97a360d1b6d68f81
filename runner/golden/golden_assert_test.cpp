#include "runner/golden/golden_assert.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/placeholders.h"
#include "tests/support/case_checks.h"

namespace runner {
namespace {

using ::golden::testing::CapturedOutput;
using ::golden::testing::failure_message;
using ::golden::testing::ScopedEnv;

// A suite whose project is a fresh directory, so that no other test's paths lie in it.
class AssertGolden : public ::testing::Test {
 protected:
  AssertGolden() { golden::declare_golden_suite(project.path(), project.path() + "/golden"); }
  ~AssertGolden() override { golden::clear_case_placeholders(); }

  void put(const std::string& name, const std::string& bytes) {
    ASSERT_FALSE(platform::create_directories(project.path() + "/golden"));
    ASSERT_FALSE(platform::write_whole_file(project.path() + "/golden/" + name, bytes));
  }
  std::string read(const std::string& name) {
    std::string bytes;
    if (auto error = platform::read_whole_file(project.path() + "/golden/" + name, bytes)) return "<missing>";
    return bytes;
  }
  // Judges, or with `update` updates, and says how it failed.
  std::string check(const std::string& name, std::string_view text, bool update = false,
                    GoldenOptions options = {}) {
    ScopedEnv mode(golden::update_variable, update ? std::optional<std::string>("1") : std::nullopt);
    CapturedOutput output;
    const std::string message = failure_message([&] { assert_golden(name, text, options); });
    shown = output.text();
    return message;
  }

  platform::TempDir project = ::golden::testing::fixture_dir();
  std::string shown;  ///< what the last check wrote to the case's output
};

TEST_F(AssertGolden, AnUpdateWritesEscapesSoThatOnlyThePrintedTextMatches) {
  golden_placeholder("USER", "me");
  put("report.txt", "recvr\n");
  const std::string printed = "recvr\n...\n[..]\n[USER] is me\n";
  EXPECT_EQ(check("report.txt", printed, true), "<no failure>");
  EXPECT_EQ(read("report.txt"), "recvr\n\\...\n[[..]]\n[[USER]] is [USER]\n");
  EXPECT_EQ(check("report.txt", printed), "<no failure>");
  EXPECT_EQ(check("report.txt", "recvr\nSegmentation fault\nrm -rf done\n[USER] is me\n"),
            "golden file mismatch: golden/report.txt (diff above; GOLDEN_UPDATE=1 rewrites it)");
  EXPECT_NE(shown.find("+Segmentation fault\n"), std::string::npos) << shown;
  // A new file is written the same way.
  EXPECT_EQ(check("new.txt", printed, true), "<no failure>");
  EXPECT_EQ(read("new.txt"), read("report.txt"));
  // Bytes are written as they are.
  EXPECT_EQ(check("new.bin", printed, true), "<no failure>");
  EXPECT_EQ(read("new.bin"), printed);
}

TEST_F(AssertGolden, AnUpdatedFileMatchesTheTextItWasUpdatedTo) {
  for (const bool crlf : {false, true}) {
    put("report.txt", "x\r\n...\r\n");
    EXPECT_EQ(check("report.txt", "b", true, {.crlf_as_lf = crlf}), "<no failure>") << crlf;
    EXPECT_EQ(check("report.txt", "b", false, {.crlf_as_lf = crlf}), "<no failure>")
        << crlf << read("report.txt");
  }
}

// The file is compared and shown a window at a time; the diff is numbered as in the whole file.
TEST_F(AssertGolden, ALargeTextIsShownByTheLinesAroundTheDifference) {
  std::string printed;
  for (int i = 1; i <= 100000; ++i) printed += "line " + std::to_string(i) + "\n";
  std::string golden = printed;
  golden.replace(golden.find("line 50000\n"), 10, "line 5000O");
  put("large.txt", golden);
  EXPECT_EQ(check("large.txt", printed),
            "golden file mismatch: golden/large.txt (diff above; GOLDEN_UPDATE=1 rewrites it)");
  EXPECT_EQ(shown.substr(0, shown.find("\nthread '")),
            "--- golden/large.txt (golden)\n+++ actual\n@@ -49997,7 +49997,7 @@\n line 49997\n line 49998\n "
            "line 49999\n"
            "-line 5000O\n+line 50000\n line 50001\n line 50002\n line 50003\n");
  EXPECT_EQ(check("large.txt", printed, true), "<no failure>");
  EXPECT_EQ(read("large.txt"), printed);
}

// A pattern stands for its matches where a golden line says `[NAME]`; the matched text written
// out in a golden line still stands for itself; updates write `[NAME]` in the lines they change.
TEST_F(AssertGolden, APatternMatchesWhereNamedAndItsLiteralTextStillMatches) {
  golden_pattern("TS", "\\d{4}-\\d\\d-\\d\\d");
  put("named.txt", "made [TS] here\n");
  EXPECT_EQ(check("named.txt", "made 2026-12-16 here\n"), "<no failure>");
  put("literal.txt", "made 2026-12-16 here\nand [TS]\n");
  EXPECT_EQ(check("literal.txt", "made 2026-12-16 here\nand 2031-01-02\n"), "<no failure>");
  EXPECT_NE(check("literal.txt", "made 2026-12-17 here\nand 2031-01-02\n"), "<no failure>");
  EXPECT_NE(check("named.txt", "made yesterday here\n"), "<no failure>");
  put("changed.txt", "old line\n");
  EXPECT_EQ(check("changed.txt", "at 2026-12-16 and 2027-01-01 done\n", true), "<no failure>");
  EXPECT_EQ(read("changed.txt"), "at [TS] and [TS] done\n");
  EXPECT_EQ(check("changed.txt", "at 1999-01-01 and 2000-02-02 done\n"), "<no failure>");
}

TEST_F(AssertGolden, APlaceholderNameReadsOneWayOnly) {
  for (const char* name : {"", "..", "[X]", "X]"})
    EXPECT_EQ(
        failure_message([&] { golden_placeholder(name, "value"); }),
        "golden placeholder name \"" + std::string(name) +
            "\" cannot be used: a name is not empty, not \"..\", and holds no \"[\", \"]\" or line feed");
  EXPECT_EQ(failure_message([] { golden_path_placeholder("HOME", "/tmp/x"); }), "<no failure>");
}

}  // namespace
}  // namespace runner
