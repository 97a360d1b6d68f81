// The sample suite that keeps its golden files with the runner, built against a fixture golden
// directory that each test fills afresh: placeholders, the diff, update round trips and the
// report of golden files no case used.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "golden_test_programs.h"
#include "platform/sha256.h"
#include "platform/system_name.h"
#include "tests/support/golden_cases.h"
#include "tests/support/pretty_report.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

const fs::path fixture = test_paths::golden_sample_fixture;
const fs::path source_golden = test_paths::golden_sample_source;
const std::string project = test_paths::project;

// How the suite names a fixture file: relative to the project when the build lies inside it.
std::string label(const std::string& file) {
  const std::string path = (fixture / file).string();
  return path.starts_with(project + "/") ? path.substr(project.size() + 1) : path;
}

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class GoldenSample : public testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(fixture);
    fs::copy(source_golden, fixture, fs::copy_options::recursive);
  }

  e2e::ProgramRun run(const std::vector<std::string>& args = {}, bool update = false) const {
    e2e::ProgramOptions options;
    options.env["GOLDEN_UPDATE"] = update ? std::optional<std::string>("1") : std::nullopt;
    options.env["CI"] = std::nullopt;
    options.env["GOLDEN_EXPERIMENTAL"] = "";
    // Proposals go to a scratch folder, never to the build's own.
    options.env["GOLDEN_PENDING_DIR"] = pending.str();
    return e2e::run_program(test_programs::golden_sample_relocated, args, options);
  }

  // The proposal's path in the pending folder, or nothing when the fixture lies outside the
  // project (a build folder elsewhere), where no proposal can name it.
  static std::optional<std::string> proposed_at(const std::string& file) {
    const std::string relative = label(file);
    if (relative.starts_with("/")) return std::nullopt;
    return relative;
  }

  const platform::test_support::ScratchDirectory pending;

  static std::string after_summary(const std::string& out) {
    const std::size_t at = out.find("test result: ");
    const std::size_t end = at == std::string::npos ? at : out.find('\n', at);
    return end == std::string::npos ? out : out.substr(end + 1);
  }
};

TEST_F(GoldenSample, HomeInEverySpellingToolPathTimeAndVaryingLinesPass) {
  const e2e::ProgramRun ran = run({"--test-threads", "1"});
  EXPECT_EQ(ran.exit_status, 0) << ran.out << ran.err;
  const std::size_t cases = e2e::listed_cases(test_programs::golden_sample_relocated).size();
  EXPECT_NE(ran.out.find("test result: ok. " + std::to_string(cases) + " passed; 0 failed"), std::string::npos)
      << ran.out;
  EXPECT_EQ(after_summary(ran.out), "\n");
}

TEST_F(GoldenSample, UnusedFilesAreListedAfterTheSummaryWithTheStatusKept) {
  write(fixture / "stale.txt", "old\n");
  write(fixture / "renamed" / "case.txt", "older\n");
  write(fixture / ".gitkeep", "");
  const e2e::ProgramRun ran = run();
  EXPECT_EQ(ran.exit_status, 0) << ran.out << ran.err;
  EXPECT_EQ(after_summary(ran.out),
            "\ngolden files no case used: 2\n  " + label("renamed/case.txt") + "\n  " + label("stale.txt") + "\n");
  EXPECT_TRUE(fs::exists(fixture / "stale.txt"));

  // A failed case may have stopped before its checks: a failing run names no unused file.
  write(fixture / "fixed.bin", "changed");
  const e2e::ProgramRun failed = run();
  EXPECT_EQ(failed.exit_status, 101);
  EXPECT_EQ(failed.out.find("no case used"), std::string::npos) << failed.out;
}

TEST_F(GoldenSample, JsonAndJunitReportsKeepTheirStreamAndTheListGoesToStandardError) {
  write(fixture / "stale.txt", "old\n");
  for (const char* format : {"json", "junit"}) {
    const e2e::ProgramRun ran = run({"-Z", "unstable-options", "--format", format});
    EXPECT_EQ(ran.exit_status, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out.find("golden files"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.err, "golden files no case used: 1\n  " + label("stale.txt") + "\n");
  }
}

TEST_F(GoldenSample, AFilteredRunSaysNothingOfUnusedFiles) {
  write(fixture / "stale.txt", "old\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"whereabouts"}, {"--skip", "fixed_bytes"}, {"--exact", "fixed_bytes"}}) {
    for (const bool update : {false, true}) {
      const e2e::ProgramRun ran = run(args, update);
      EXPECT_EQ(ran.exit_status, 0) << ran.out << ran.err;
      EXPECT_EQ(ran.out.find("no case used"), std::string::npos) << ran.out;
      EXPECT_EQ(ran.err.find("no case used"), std::string::npos) << ran.err;
    }
  }
  EXPECT_TRUE(fs::exists(fixture / "stale.txt"));
}

// An update never loses a file git may not hold yet: it proposes the removal, which a review
// carries out.
TEST_F(GoldenSample, UpdateModeProposesTheRemovalOfUnusedFilesAndNamesThem) {
  write(fixture / "stale.txt", "old\n");
  write(fixture / "renamed" / "case.txt", "older\n");
  const e2e::ProgramRun ran = run({}, true);
  EXPECT_EQ(ran.exit_status, 0) << ran.out << ran.err;
  EXPECT_EQ(after_summary(ran.out), "\ngolden files written: 0\ngolden files no case used, removal proposed: 2\n  " +
                                        label("renamed/case.txt") + "\n  " + label("stale.txt") + "\n");
  EXPECT_EQ(e2e::read_file((fixture / "stale.txt").string()), "old\n");
  EXPECT_EQ(e2e::read_file((fixture / "renamed" / "case.txt").string()), "older\n");
  for (const std::string file : {"renamed/case.txt", "stale.txt"}) {
    const std::optional<std::string> at = proposed_at(file);
    if (!at) continue;
    const std::string meta = e2e::read_file((pending.path() / (*at + ".meta")).string());
    EXPECT_NE(meta.find("\"case\": \"\", \"golden\": \"" + *at + "\", \"action\": \"delete\""), std::string::npos)
        << meta;
    EXPECT_FALSE(fs::exists(pending.path() / *at));
  }
  // Still unused, and so named again, until the removal is accepted.
  EXPECT_EQ(after_summary(run().out), "\ngolden files no case used: 2\n  " + label("renamed/case.txt") + "\n  " +
                                          label("stale.txt") + "\n");

  // golden-review carries the removals out or throws them away.
  const std::optional<std::string> stale = proposed_at("stale.txt");
  const std::optional<std::string> renamed = proposed_at("renamed/case.txt");
  if (!stale || !renamed) GTEST_SKIP() << "the fixture lies outside the project: " << label("stale.txt");
  const auto review = [&](const std::string& command, const std::string& filter) {
    e2e::ProgramOptions options;
    options.time_limit = std::chrono::seconds(60);
    return e2e::run_program(test_programs::golden_review,
                            {command, filter, "--project", project, "--pending", pending.str()}, options);
  };
  const e2e::ProgramRun accepted = review("accept", *stale);
  EXPECT_EQ(accepted.exit_status, 0) << accepted.err;
  EXPECT_EQ(accepted.out, "accepted: delete " + *stale + "\n");
  EXPECT_FALSE(fs::exists(fixture / "stale.txt"));
  const e2e::ProgramRun rejected = review("reject", *renamed);
  EXPECT_EQ(rejected.exit_status, 0) << rejected.err;
  EXPECT_EQ(rejected.out, "rejected: " + *renamed + "\n");
  EXPECT_EQ(e2e::read_file((fixture / "renamed" / "case.txt").string()), "older\n");
  EXPECT_FALSE(fs::exists(pending.path() / (*stale + ".meta")));
  EXPECT_FALSE(fs::exists(pending.path() / (*renamed + ".meta")));
  EXPECT_EQ(after_summary(run().out),
            std::string("\ngolden files no case used: 1\n  ") + label("renamed/case.txt") + "\n");
}

// Both checks of the case fail and both files are proposed in one run, the block naming each.
TEST_F(GoldenSample, EveryFailingCheckThatGoesOnProposesItsFile) {
  const std::optional<std::string> first = proposed_at("texts/first.txt");
  const std::optional<std::string> second = proposed_at("texts/second.txt");
  if (!first || !second) GTEST_SKIP() << "the fixture lies outside the project: " << label("texts/first.txt");
  write(fixture / "texts" / "first.txt", "first text, older\n");
  write(fixture / "texts" / "second.txt", "second text, older\n");
  const e2e::ProgramRun ran = run({"--exact", "two_texts"});
  EXPECT_EQ(ran.exit_status, 101) << ran.out << ran.err;
  const std::string block = test_support::parse_pretty_report(ran.out).failure_blocks["two_texts"];
  // Each failure in turn, its diff and its proposal before it.
  std::size_t at = 0;
  for (const std::string& file : {*first, *second}) {
    for (const std::string& line :
         {"--- " + file + " (golden)\n", "golden file proposed: " + (pending.path() / file).string() + "\n",
          "golden file mismatch: " + file + " (diff above; GOLDEN_UPDATE=1 rewrites it)"}) {
      const std::size_t found = block.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\nin\n" << block;
      if (found != std::string::npos) at = found + line.size();
    }
  }
  EXPECT_EQ(e2e::read_file((pending.path() / *first).string()), "first text\n");
  EXPECT_EQ(e2e::read_file((pending.path() / *second).string()), "second text\n");
  EXPECT_EQ(e2e::read_file((fixture / "texts" / "first.txt").string()), "first text, older\n");
  const std::string meta = e2e::read_file((pending.path() / (*second + ".meta")).string());
  EXPECT_EQ(meta, "{\"case\": \"two_texts\", \"golden\": \"" + *second + "\", \"action\": \"change\", \"sha256\": \"" +
                      platform::sha256_hex("second text, older\n") +
                      "\", \"platform\": \"" + platform::system_name() + "\", \"suite\": \"golden_sample_relocated\"}\n");
  // Once the case passes again, its proposals go.
  write(fixture / "texts" / "first.txt", "first text\n");
  write(fixture / "texts" / "second.txt", "second text\n");
  EXPECT_EQ(run({"--exact", "two_texts"}).exit_status, 0);
  EXPECT_FALSE(fs::exists(pending.path() / *first));
  EXPECT_FALSE(fs::exists(pending.path() / (*second + ".meta")));
}

TEST_F(GoldenSample, TheDiffShowsGoldenLinesWithPlaceholdersAgainstActualLines) {
  const std::string original = e2e::read_file((fixture / "whereabouts.txt").string());
  write(fixture / "whereabouts.txt", replaced(replaced(original, "whereabouts 2.1", "whereabouts 2.0"),
                                              "tool: [TOOL]\n", "tool: [TOOL] --quiet\n"));
  const e2e::ProgramRun ran = run({"--exact", "whereabouts_report"});
  EXPECT_EQ(ran.exit_status, 101);
  const std::string diff = "--- " + label("whereabouts.txt") +
                           " (golden)\n"
                           "+++ actual\n"
                           "@@ -1,8 +1,8 @@\n"
                           "-whereabouts 2.0\n"
                           "+whereabouts 2.1\n"
                           " home: [HOME]\n"
                           " home with forward slashes: [HOME]\n"
                           // The diff escapes each backslash.
                           " {\"home\": \"[HOME]\", \"settings\": \"[HOME]\\\\\\\\settings.json\"}\n"
                           "-tool: [TOOL] --quiet\n"
                           "+tool: " + std::string(test_programs::whereabouts) + "\n"
                           " started at [..] UTC\n"
                           " ...\n"
                           " done\n";
  EXPECT_NE(ran.out.find(diff), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("golden file mismatch: " + label("whereabouts.txt")), std::string::npos) << ran.out;
}

TEST_F(GoldenSample, UpdateAfterARealChangeKeepsPlaceholdersAndWritesOnlyTheChangedLines) {
  const std::string original = e2e::read_file((fixture / "whereabouts.txt").string());
  // The tool moved on since the golden file was written: a new version, a new line.
  write(fixture / "whereabouts.txt",
        replaced(replaced(original, "whereabouts 2.1", "whereabouts 2.0"), "home with forward slashes: [HOME]\n", ""));
  const e2e::ProgramRun ran = run({"--show-output"}, true);
  EXPECT_EQ(ran.exit_status, 0) << ran.out << ran.err;
  EXPECT_NE(ran.out.find("golden file written: " + label("whereabouts.txt") + "\n"), std::string::npos) << ran.out;
  EXPECT_EQ(after_summary(ran.out), "\ngolden files written: 1 (review them with git diff)\n");
  // Every [HOME], [TOOL], [..] and `...` line is back as it was; the new line names [HOME].
  EXPECT_EQ(e2e::read_file((fixture / "whereabouts.txt").string()), original);
  const e2e::ProgramRun next = run();
  EXPECT_EQ(next.exit_status, 0) << next.out;
}

TEST_F(GoldenSample, BinaryFilesAreComparedAndWrittenByteForByte) {
  const std::string original = e2e::read_file((fixture / "fixed.bin").string());
  write(fixture / "fixed.bin", std::string("\0[..]\nX", 7));
  EXPECT_EQ(run({"--exact", "fixed_bytes"}).exit_status, 101);
  EXPECT_EQ(run({"--exact", "fixed_bytes"}, true).exit_status, 0);
  EXPECT_EQ(e2e::read_file((fixture / "fixed.bin").string()), original);
}

// A golden file above 1 GiB is refused by its size, in either mode, unread and untouched: 2 GiB
// that were never written (a sparse file) cost nothing.
TEST_F(GoldenSample, AGoldenFileAboveOneGibIsRefusedUnread) {
  const std::uintmax_t two_gib = std::uintmax_t{2} << 30;
  fs::resize_file(fixture / "fixed.bin", two_gib);
  for (const bool update : {false, true}) {
    const e2e::ProgramRun ran = run({"--exact", "fixed_bytes"}, update);
    EXPECT_EQ(ran.exit_status, 101) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("\nFailed to read " + label("fixed.bin") + ": larger than 1 GiB\n"),
              std::string::npos)
        << ran.out;
    EXPECT_EQ(fs::file_size(fixture / "fixed.bin"), two_gib);
  }
}

// A should-panic case that passed failed somewhere, maybe before some of its golden checks, so a
// run with one says nothing of unused files, even with every case run (--include-ignored): the
// file of the check it never reached stays.
class GoldenShouldPanicSample : public GoldenSample {
 protected:
  void SetUp() override {
    fs::remove_all(dir);
    write(dir / "checked.txt", "checked\n");
    write(dir / "after_the_failure.txt", "reached\n");
  }

  e2e::ProgramRun run(const std::vector<std::string>& args, bool update) const {
    e2e::ProgramOptions options;
    options.env["GOLDEN_UPDATE"] = update ? std::optional<std::string>("1") : std::nullopt;
    options.env["CI"] = std::nullopt;
    options.env["GOLDEN_PENDING_DIR"] = pending.str();
    return e2e::run_program(test_programs::golden_should_panic_sample, args, options);
  }

  const fs::path dir = test_paths::golden_should_panic_fixture;
};

TEST_F(GoldenShouldPanicSample, APassingShouldPanicCaseKeepsTheFilesOfChecksItNeverReached) {
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "updating" : "judging");
    const e2e::ProgramRun ran = run({"--include-ignored", "--test-threads", "1"}, update);
    EXPECT_EQ(ran.exit_status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("test fails_before_its_check - should panic ... ok\n"), std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("test result: ok. 2 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out;"),
              std::string::npos)
        << ran.out;
    EXPECT_EQ(after_summary(ran.out), update ? "\ngolden files written: 0\n" : "\n");
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(e2e::read_file((dir / "after_the_failure.txt").string()), "reached\n");
  }
}

}  // namespace
