// The suite's homes live in a run folder of their run: a run killed outright leaves its folder,
// which the next run removes, while a run that lives keeps its own whatever other runs do. A
// home that cannot be removed is named after the report, also when its case passed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/golden_cases.h"
#include "tests/support/program_run.h"
#include "tests/support/tool_scene.h"

namespace {

using e2e::RunningProgram;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class RunFolders : public e2e::ToolScene {
 protected:
  RunFolders() : ToolScene("run-folder-e2e") {}

  /// Starts `bash -c script` with the suite's environment; it is ended with its process group
  /// when it outlives the limit of its wait, or the test, which then fails.
  RunningProgram start(const std::string& script, const std::vector<std::string>& more_env = {}) {
    std::vector<std::string> env = {"TMPDIR=" + tmpdir_, "LINGER_DIR=" + tools_, std::string("REAL_ZIX=") + test_programs::zix,
                                    std::string("SUITE=") + test_programs::golden_zix, "ROOT=" + root_,
                                    "GOLDEN_PENDING_DIR=" + e2e::scratch_pending_dir()};
    if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
    env.insert(env.end(), more_env.begin(), more_env.end());
    RunningProgram started("bash", {"-c", script}, env);
    EXPECT_EQ(started.start_error(), 0);
    return started;
  }

  /// Runs the suite to its end with `args` and `tool`, its outputs into root/out and root/err.
  int run_suite(const std::string& args, const std::string& tool, const std::vector<std::string>& env = {}) {
    std::vector<std::string> all = env;
    all.push_back("ZIX_BINARY=" + tool);
    return start("exec \"$SUITE\" " + args + " >\"$ROOT/out\" 2>\"$ROOT/err\"", all).wait(120s);
  }

  /// Starts the suite with the lingering tool, every listed case at once, and waits until
  /// `tools` of them run.
  RunningProgram start_lingering_run(std::size_t tools, const std::string& out) {
    RunningProgram runner =
        start("exec \"$SUITE\" --test-threads " + std::to_string(listed_cases()) + " >" + quoted(out) + " 2>&1",
              {std::string("ZIX_BINARY=") + test_paths::lingering_tool});
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (tool_pids().size() < 2 * tools && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(5ms);
    EXPECT_GE(tool_pids().size(), 2 * tools) << text(out);
    return runner;
  }

  /// Waits until the run folder holds a home for every case: the lingering tools never end, so
  /// every case of the run keeps its home.
  void await_every_home() {
    const std::size_t cases = listed_cases();
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (temporary_entries().size() < cases + 1 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(5ms);
  }

  static std::size_t listed_cases() { return e2e::listed_cases(test_programs::golden_zix).size(); }

  static std::string text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  /// Every path in the suite's temporary directory and, for run folders, in them.
  std::set<std::string> temporary_entries() const {
    std::set<std::string> entries;
    for (const auto& entry : fs::directory_iterator(tmpdir_)) {
      entries.insert(entry.path().string());
      if (entry.is_directory() && !entry.is_symlink())
        for (const auto& inner : fs::directory_iterator(entry.path())) entries.insert(inner.path().string());
    }
    return entries;
  }
};

TEST_F(RunFolders, AKilledRunsHomesAreRemovedByTheNextRun) {
  RunningProgram killed = start_lingering_run(2, root_ + "/killed");
  await_every_home();
  ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
  killed.wait(120s);
  ASSERT_EQ(temporary_entries().size(), listed_cases() + 1) << "the killed run's folder and its homes";
  // The killed run's tools are still alive; the lock they do not hold lets the next run know
  // the run is dead.
  const int status = run_suite("--exact golden_list_empty", test_programs::zix);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text(root_ + "/out") << text(root_ + "/err");
  EXPECT_EQ(temporary_entries(), std::set<std::string>{});
}

TEST_F(RunFolders, TwoLiveRunsNeverTouchEachOthersFolders) {
  RunningProgram first = start_lingering_run(2, root_ + "/first");
  await_every_home();
  const std::set<std::string> before = temporary_entries();
  ASSERT_EQ(before.size(), listed_cases() + 1);
  const int status = run_suite("", test_programs::zix);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text(root_ + "/out") << text(root_ + "/err");
  EXPECT_EQ(temporary_entries(), before);
  ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
  const int first_status = first.wait(120s);
  EXPECT_TRUE(WIFSIGNALED(first_status) && WTERMSIG(first_status) == SIGTERM) << first_status;
  EXPECT_EQ(temporary_entries(), std::set<std::string>{});
}

TEST_F(RunFolders, AChainDeeperThanPathMaxInAHomeIsRemoved) {
  const int status = run_suite("--exact golden_list_empty", test_paths::deep_home_zix);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text(root_ + "/out") << text(root_ + "/err");
  EXPECT_EQ(text(root_ + "/out").find("could not remove"), std::string::npos) << text(root_ + "/out");
  EXPECT_EQ(text(root_ + "/err"), "");
  EXPECT_EQ(temporary_entries(), std::set<std::string>{});
}

TEST_F(RunFolders, AHomeThatStaysIsNamedAfterTheSummaryOfAPassingRun) {
  if (start("unshare -m --propagation private true 2>/dev/null").wait(120s) != 0)
    GTEST_SKIP() << "no mount namespace here (needs root or user namespaces)";
  struct Format {
    const char* args;
    const char* stream;  ///< where the named home goes
  };
  const Format formats[] = {{"", "out"}, {"-Zunstable-options --format json", "err"}};
  for (const Format& format : formats) {
    SCOPED_TRACE(format.args);
    // A file system mounted in the home by the tool is never entered: the home stays.
    const int status =
        start(std::string("exec unshare -m --propagation private \"$SUITE\" --exact golden_list_empty ") +
                  format.args + " >\"$ROOT/out\" 2>\"$ROOT/err\"",
              {std::string("ZIX_BINARY=") + test_paths::deep_home_zix, "MOUNT_IN_HOME=1", "GOLDEN_EXPERIMENTAL="})
            .wait(120s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text(root_ + "/out") << text(root_ + "/err");
    const std::string named = text(root_ + "/" + format.stream);
    const auto summary = named.find("test result: ok. 1 passed");
    const auto home_line = named.find("warning: could not remove the sandbox home `" + tmpdir_ + "/golden_zix-");
    EXPECT_NE(home_line, std::string::npos) << named;
    if (format.stream == std::string("out")) {
      EXPECT_LT(summary, home_line) << named;
    }
    EXPECT_NE(named.find("Invalid cross-device link"), std::string::npos) << named;
    // The mount ended with the namespace: what stayed goes now, by hand.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(tmpdir_)) fs::remove_all(entry.path(), ignored);
  }
}

// A folder that the tool bind-mounts into its home lies on the home's file system, with its
// device number: the removal leaves it mounted, names the home, and the folder keeps every file.
TEST_F(RunFolders, AFolderBindMountedInAHomeKeepsEveryFile) {
  if (start("unshare -m --propagation private true 2>/dev/null").wait(120s) != 0)
    GTEST_SKIP() << "no mount namespace here (needs root or user namespaces)";
  const std::string outside = root_ + "/outside";
  std::set<std::string> files;
  for (const std::string dir : {"", "/inner", "/inner/deeper"}) {
    fs::create_directories(outside + dir);
    for (int i = 0; i < 20; ++i) {
      const std::string path = outside + dir + "/file" + std::to_string(i);
      std::ofstream(path) << path;
      files.insert(path);
    }
  }
  const auto outside_files = [&] {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(outside))
      if (entry.is_regular_file() && text(entry.path().string()) == entry.path().string())
        found.insert(entry.path().string());
    return found;
  };
  ASSERT_EQ(outside_files(), files);
  const int status = start("exec unshare -m --propagation private \"$SUITE\" --exact golden_list_empty "
                           ">\"$ROOT/out\" 2>\"$ROOT/err\"",
                           {std::string("ZIX_BINARY=") + test_paths::deep_home_zix, "MOUNT_IN_HOME=bind", "BIND_SOURCE=" + outside})
                         .wait(120s);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text(root_ + "/out") << text(root_ + "/err");
  EXPECT_EQ(outside_files(), files);
  // What stays of the home once the namespace, and the mount with it, ended: the mount point.
  const std::set<std::string> left = temporary_entries();
  ASSERT_EQ(left.size(), 2u) << text(root_ + "/out");
  const std::string home = *std::next(left.begin());
  EXPECT_EQ(fs::path(home).parent_path().string(), *left.begin());
  std::set<std::string> in_home;
  for (const auto& entry : fs::recursive_directory_iterator(home)) in_home.insert(entry.path().string());
  EXPECT_EQ(in_home, std::set<std::string>{home + "/mnt"});
  const std::string out = text(root_ + "/out");
  const std::string line = "warning: could not remove the sandbox home `" + home +
                           "`: Other (os error 18): Invalid cross-device link\n";
  const auto named = out.find(line);
  EXPECT_NE(named, std::string::npos) << out;
  EXPECT_LT(out.find("test result: ok. 1 passed"), named) << out;
  std::error_code ignored;
  fs::remove_all(*left.begin(), ignored);
}

}  // namespace
