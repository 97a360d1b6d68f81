// What a case file's runs and trees may touch, end to end: a run that a signal ended is never
// written nor proposed, `.in/`, `.out/` and the home are read and updated without following a
// link, at any depth, and without waiting on a FIFO or reading a device, and updates converge.
// The suite is built against the fixture project directory (golden_zix_relocated), as the
// other case-file tests do; every outside folder a test uses is its own scratch folder, checked
// untouched afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "golden_test_programs.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "tests/support/case_checks.h"
#include "tests/support/golden_suite_runs.h"
#include "tests/support/pretty_report.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

/// A run of one case of the suite and its pretty report read back.
struct TreeRun {
  ProgramRun run;
  test_support::PrettyReport report;

  /// What follows "test golden_<name> ... ", or "<not reported>".
  std::string result(const std::string& name) const {
    const auto found = report.results.find("golden_" + name);
    return found == report.results.end() ? "<not reported>" : found->second;
  }
  /// The case's block in the failures section, empty when it did not fail.
  std::string failure(const std::string& name) const {
    const auto found = report.failure_blocks.find("golden_" + name);
    return found == report.failure_blocks.end() ? std::string() : found->second;
  }
};

/// Every file and link below `dir` with what it holds (a link: "-> target"), to tell that a
/// folder was left as it was.
std::map<std::string, std::string> contents(const std::string& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string relative = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) found[relative] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file()) found[relative] = read_file(entry.path().string());
    else found[relative] = "<folder>";
  }
  return found;
}

class CaseTrees : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(root_);
    fs::create_directories(root_ + "/target/debug");
    fs::create_directories(dir_);
    fs::copy_file(test_programs::zix, root_ + "/target/debug/zix.exe");
    write_file(outside_.path() + "/victim.txt", "keep me\n");
    write_file(outside_.path() + "/secret.txt", "secret\n");
    outside_before_ = contents(outside_.path());
  }
  void TearDown() override {
    EXPECT_EQ(contents(outside_.path()), outside_before_) << "a folder outside the project was changed";
    fs::remove_all(root_);
  }

  void put(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(dir_ + "/" + relative).parent_path());
    write_file(dir_ + "/" + relative, bytes);
  }
  void link(const std::string& target, const std::string& relative) {
    fs::create_directories(fs::path(dir_ + "/" + relative).parent_path());
    fs::create_symlink(target, dir_ + "/" + relative);
  }
  std::string golden_file(const std::string& relative) const { return read_file(dir_ + "/" + relative); }
  bool has(const std::string& relative) const {
    return fs::symlink_status(dir_ + "/" + relative).type() != fs::file_type::not_found;
  }

  /// Runs the one case `golden_<name>`, within a time limit of its own; `descriptors` runs the
  /// suite under `ulimit -n` of that many.
  TreeRun run(const std::string& name, Env env = {}, int descriptors = 0) {
    const platform::TempDir tmp = golden::testing::fixture_dir();
    ProgramOptions options;
    options.env = std::move(env);
    options.env["TMPDIR"] = tmp.path();
    options.env.emplace("GOLDEN_PENDING_DIR", pending_dir_);
    options.working_directory = working_dir_.path();
    options.time_limit = std::chrono::seconds(120);
    const Names args{"--exact", "golden_" + name};
    ProgramRun ran;
    if (descriptors > 0) {
      Names through_bash{"-c", "ulimit -n " + std::to_string(descriptors) + " && exec \"$0\" \"$@\"",
                         test_programs::golden_zix_relocated};
      through_bash.insert(through_bash.end(), args.begin(), args.end());
      ran = run_program("bash", through_bash, options);
    } else {
      ran = run_program(test_programs::golden_zix_relocated, args, options);
    }
    EXPECT_FALSE(ran.timed_out) << name;
    TreeRun tree_run{std::move(ran), {}};
    tree_run.report = test_support::parse_pretty_report(tree_run.run.out);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "a sandbox home was left in " << tmp.path();
    return tree_run;
  }

  /// The files of the pending folder whose names hold `text`.
  Names proposals_naming(const std::string& text) const {
    Names found;
    if (!fs::exists(pending_dir_)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(pending_dir_))
      if (entry.path().filename().string().find(text) != std::string::npos) found.push_back(entry.path().string());
    return found;
  }

  const std::string root_ = test_paths::relocated_project;
  const std::string dir_ = root_ + "/tests/golden/zix";
  const std::string pending_dir_ = root_ + "/build/golden-pending";
  const platform::TempDir working_dir_ = golden::testing::fixture_dir();
  const platform::TempDir outside_ = golden::testing::fixture_dir();
  std::map<std::string, std::string> outside_before_;
};

// A step that a signal ended is never written (update) nor proposed (a plain run), whatever
// `check` says, and fails naming the signal, even when what it printed matches the golden file;
// the same step with `ignore_result` passes. The rows without a signal show that the same case
// does write and propose.
TEST_F(CaseTrees, AStepEndedByASignalIsNeitherWrittenNorProposed) {
  const struct {
    const char* shell;
    const char* golden;  ///< the golden stdout before the run, nullptr: none
    bool update;
    const char* result;
    bool written;   ///< sig.stdout holds "partial\n" afterwards
    bool proposed;  ///< a proposal for sig.stdout is in the pending folder
  } table[] = {
      {"echo partial; kill -SEGV $$", nullptr, true, "FAILED", false, false},
      {"echo partial; kill -SEGV $$", nullptr, false, "FAILED", false, false},
      {"echo partial; kill -SEGV $$", "old\n", true, "FAILED", false, false},
      {"echo partial; kill -SEGV $$", "old\n", false, "FAILED", false, false},
      {"echo partial; kill -SEGV $$", "partial\n", false, "FAILED", true, false},
      {"echo partial", nullptr, true, "ok", true, false},
      {"echo partial", nullptr, false, "FAILED", false, true},
  };
  for (const auto& row : table) {
    const std::string label = std::string(row.shell) + (row.update ? " (update)" : "") + " golden " +
                              (row.golden ? row.golden : "none");
    fs::remove_all(pending_dir_);
    fs::remove(dir_ + "/sig.stdout");
    if (row.golden) put("sig.stdout", row.golden);
    put("sig.case.toml", "[[step]]\nshell = \"" + std::string(row.shell) + "\"\ncheck = [\"stdout\"]\n");
    const TreeRun ran = run("sig", row.update ? Env{{"GOLDEN_UPDATE", "1"}} : Env{});
    EXPECT_EQ(ran.result("sig"), row.result) << label << "\n" << ran.run.out;
    if (std::string(row.shell).find("SEGV") != std::string::npos) {
      EXPECT_NE(ran.failure("sig").find("the run was ended by signal 11 (SIGSEGV), so nothing of the run is compared "
                                        "with, written to or proposed as a golden file"),
                std::string::npos)
          << label << "\n" << ran.run.out;
    }
    EXPECT_EQ(has("sig.stdout") && golden_file("sig.stdout") == "partial\n", row.written) << label;
    if (row.golden && !row.written) {
      EXPECT_EQ(golden_file("sig.stdout"), row.golden) << label;
    }
    EXPECT_EQ(!proposals_naming("sig.stdout").empty(), row.proposed) << label << "\n" << ran.run.out;
  }
  put("sig.case.toml", "[[step]]\nshell = \"echo partial; kill -SEGV $$\"\nignore_result = true\n\n"
                       "[[step]]\nshell = \"true\"\ncheck = [\"exitcode\"]\n");
  put("sig.exitcode", "0\n");
  EXPECT_EQ(run("sig").result("sig"), "ok");
}

// An `x.out` that is a link is refused, in update mode too, and nothing is written or deleted
// where it leads.
TEST_F(CaseTrees, AnOutTreeThatIsALinkIsRefusedAndWhereItLeadsIsUntouched) {
  put("tree.case.toml", "[[step]]\nshell = \"echo new > made.txt\"\n");
  put("tree.exitcode", "0\n");
  link(outside_.path(), "tree.out");
  for (const bool update : {false, true}) {
    const TreeRun ran = run("tree", update ? Env{{"GOLDEN_UPDATE", "1"}} : Env{});
    EXPECT_EQ(ran.result("tree"), "FAILED") << ran.run.out;
    EXPECT_NE(ran.failure("tree").find("tree: tree.out is a link: a case's tree is read and updated only as a real "
                                       "folder, never through a link"),
              std::string::npos)
        << ran.run.out;
  }
}

// A link the steps leave in the home is compared as a link, by its target text: update writes
// a link, never the bytes of the file it leads to, and the next run passes; a file with those
// bytes in `x.out` does not stand for the link.
TEST_F(CaseTrees, ALinkLeftInTheHomeIsComparedAndWrittenAsALink) {
  const std::string target = outside_.path() + "/secret.txt";
  put("leak.case.toml", "[[step]]\nshell = \"ln -s '" + target + "' leak\"\n");
  put("leak.exitcode", "0\n");
  put("leak.out/.keep", "");
  const TreeRun plain = run("leak");
  EXPECT_EQ(plain.result("leak"), "FAILED");
  EXPECT_NE(plain.failure("leak").find("`leak` was created by the steps and is not in leak.out (nor matched by "
                                       "`out_ignore`) (link -> " + target + ")"),
            std::string::npos)
      << plain.run.out;
  EXPECT_EQ(run("leak", {{"GOLDEN_UPDATE", "1"}}).result("leak"), "ok");
  ASSERT_TRUE(fs::is_symlink(dir_ + "/leak.out/leak"));
  EXPECT_EQ(fs::read_symlink(dir_ + "/leak.out/leak").string(), target);
  EXPECT_EQ(run("leak").result("leak"), "ok");
  fs::remove(dir_ + "/leak.out/leak");
  put("leak.out/leak", "secret\n");
  const TreeRun as_file = run("leak");
  EXPECT_EQ(as_file.result("leak"), "FAILED");
  EXPECT_NE(as_file.failure("leak").find("`leak` in the home (link -> " + target + ") differs from leak.out (a file)"),
            std::string::npos)
      << as_file.run.out;
}

// An entry of `x.out` that links to a folder outside is an entry of its own: update removes the
// link (never what is in the folder) and makes the folder the home has there, below `x.out`.
TEST_F(CaseTrees, AnOutEntryLinkingToAFolderIsUpdatedBelowTheTreeOnly) {
  put("folder.case.toml", "[[step]]\nshell = \"mkdir d && echo new > d/new.txt\"\n");
  put("folder.exitcode", "0\n");
  link(outside_.path(), "folder.out/d");
  const TreeRun plain = run("folder");
  EXPECT_EQ(plain.result("folder"), "FAILED");
  EXPECT_NE(plain.failure("folder").find("`d` of folder.out is missing from the home"), std::string::npos)
      << plain.run.out;
  EXPECT_EQ(run("folder", {{"GOLDEN_UPDATE", "1"}}).result("folder"), "ok");
  EXPECT_FALSE(fs::is_symlink(dir_ + "/folder.out/d"));
  EXPECT_EQ(golden_file("folder.out/d/new.txt"), "new\n");
  EXPECT_EQ(run("folder").result("folder"), "ok");
}

// A file 1,500 folders deep is compared with a descriptor limit below that depth: the run that
// lacks it in `x.out` fails naming it, update writes it, and the next run passes.
TEST_F(CaseTrees, AFileFarDeeperThanTheDescriptorLimitIsCompared) {
  put("deep.case.toml",
      "[[step]]\nshell = \"p=$(printf 'd/%.0s' $(seq 1500)) && mkdir -p $p && echo deep > ${p}f\"\n");
  put("deep.exitcode", "0\n");
  put("deep.out/.keep", "");
  std::string deep_path;
  for (int i = 0; i < 1500; ++i) deep_path += "d/";
  deep_path += "f";
  const TreeRun plain = run("deep", {}, 1024);
  EXPECT_EQ(plain.result("deep"), "FAILED");
  EXPECT_NE(plain.failure("deep").find("`" + deep_path + "` was created by the steps and is not in deep.out"),
            std::string::npos)
      << plain.run.out.substr(0, 2000);
  EXPECT_EQ(run("deep", {{"GOLDEN_UPDATE", "1"}}, 1024).result("deep"), "ok");
  EXPECT_EQ(run("deep", {}, 1024).result("deep"), "ok");
  // What the file at the bottom holds is compared too.
  fs::path bottom(dir_ + "/deep.out");
  for (int i = 0; i < 1500; ++i) bottom /= "d";
  write_file((bottom / "f").string(), "other\n");
  const TreeRun changed = run("deep", {}, 1024);
  EXPECT_EQ(changed.result("deep"), "FAILED");
  EXPECT_NE(changed.failure("deep").find("`" + deep_path + "` in the home differs from deep.out"), std::string::npos);
}

// Neither `.in/` nor the home is ever waited on or read without end: a FIFO or a link to a
// device in `.in/` fails the case at once naming it, and so does a link to a file outside the
// case's folder, whose bytes never reach the home; a link to a file beside the case is copied as
// that file, as before.
TEST_F(CaseTrees, AnInTreeEntryThatIsNoFileOfTheCaseFailsNamingIt) {
  const struct {
    const char* label;
    std::function<void()> make;
    const char* message;  ///< empty: the case passes
  } table[] = {
      {"fifo", [&] { put("in.in/.keep", ""); ASSERT_EQ(::mkfifo((dir_ + "/in.in/pipe").c_str(), 0644), 0); },
       "in: `pipe` of in.in is a FIFO, a socket or a device, which is never read (nor waited on) as a file of a case"},
      {"device link", [&] { link("/dev/zero", "in.in/zero"); },
       "in: cannot copy `zero` of in.in into the home: it is a link leading out of the case's folder (link -> "
       "/dev/zero); a link in in.in may only lead to a file beside the case"},
      {"outside link", [&] { link(outside_.path() + "/secret.txt", "in.in/secret"); },
       "in: cannot copy `secret` of in.in into the home: it is a link leading out of the case's folder"},
      {"link beside the case", [&] { put("shared.txt", "secret\n"); link("../shared.txt", "in.in/secret"); }, ""},
  };
  for (const auto& row : table) {
    fs::remove_all(dir_ + "/in.in");
    row.make();
    put("in.case.toml", "[[step]]\nshell = \"cat secret 2>/dev/null || echo none\"\ncheck = [\"stdout\"]\n");
    put("in.stdout", "secret\n");
    const TreeRun ran = run("in");
    if (std::string(row.message).empty()) {
      EXPECT_EQ(ran.result("in"), "ok") << row.label << "\n" << ran.run.out;
      continue;
    }
    EXPECT_EQ(ran.result("in"), "FAILED") << row.label;
    EXPECT_NE(ran.failure("in").find(row.message), std::string::npos) << row.label << "\n" << ran.run.out;
  }
}

// A FIFO a step makes in the home, with `.out/` present, fails the case naming it without
// waiting on it; matched by `out_ignore`, it is left alone.
TEST_F(CaseTrees, AFifoAStepMakesInTheHomeIsNeverWaitedOn) {
  put("fifo.exitcode", "0\n");
  put("fifo.out/.keep", "");
  put("fifo.case.toml", "[[step]]\nshell = \"mkfifo pipe\"\n");
  const TreeRun ran = run("fifo");
  EXPECT_EQ(ran.result("fifo"), "FAILED");
  EXPECT_NE(ran.failure("fifo").find("fifo: `pipe` of the home is a FIFO, a socket or a device, which is never read "
                                     "(nor waited on) as a file of a case"),
            std::string::npos)
      << ran.run.out;
  put("fifo.case.toml", "out_ignore = [\"pipe\"]\n\n[[step]]\nshell = \"mkfifo pipe\"\n");
  EXPECT_EQ(run("fifo").result("fifo"), "ok");
}

// Output holding the sandbox home between brackets, or text that reads as a placeholder, is
// written by an update so that the next run (with another home) matches it: the plain run
// passes and a second update writes nothing.
TEST_F(CaseTrees, UpdatesOfTheHomeBetweenBracketsConverge) {
  put("brackets.case.toml",
      "[[step]]\nshell = '''echo \"[$HOME]\"; echo \"at [$HOME/x] and [[HOME]] and [=[HOME]=]\"; echo \"[[TOOL]]\"'''\n"
      "check = [\"stdout\"]\n");
  const TreeRun first = run("brackets", {{"GOLDEN_UPDATE", "1"}});
  EXPECT_EQ(first.result("brackets"), "ok") << first.run.out;
  EXPECT_TRUE(first.run.out.ends_with("golden files written: 1 (review them with git diff)\n")) << first.run.out;
  EXPECT_EQ(golden_file("brackets.stdout").substr(0, 11), "[=[HOME]=]\n");
  const TreeRun plain = run("brackets");
  EXPECT_EQ(plain.result("brackets"), "ok") << plain.run.out;
  const TreeRun second = run("brackets", {{"GOLDEN_UPDATE", "1"}});
  EXPECT_EQ(second.result("brackets"), "ok");
  EXPECT_TRUE(second.run.out.ends_with("golden files written: 0\n")) << second.run.out;
}

}  // namespace
}  // namespace e2e
