// golden-review on a real terminal: tmux runs it in a detached session of its own (a socket in
// a scratch folder), the test types keys with send-keys and reads the screen with capture-pane.
// Every tmux command has a time limit, and so has every wait for the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "golden_test_programs.h"
#include "platform/sha256.h"
#include "tests/support/optional_programs.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

#ifndef _WIN32
namespace {

namespace fs = std::filesystem;

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A tmux server of the test's own, ended with everything in it when the object goes.
class TmuxSession {
 public:
  TmuxSession(const std::string& socket, const std::string& command) : socket_(socket) {
    const e2e::ProgramRun started =
        tmux({"-f", "/dev/null", "new-session", "-d", "-s", "review", "-x", "150", "-y", "60", command});
    EXPECT_EQ(started.exit_status, 0) << started.err;
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;
  ~TmuxSession() { (void)tmux({"kill-server"}); }

  void send(const std::string& keys) {
    const e2e::ProgramRun sent = tmux({"send-keys", "-t", "review", keys, "Enter"});
    EXPECT_EQ(sent.exit_status, 0) << sent.err;
  }

  /// The screen, with its colours as escape sequences when `with_attributes`.
  std::string screen(bool with_attributes = false) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "review"};
    if (with_attributes) args.insert(args.begin() + 1, "-e");
    return tmux(args).out;
  }

  /// Waits until the screen shows `text`; fails the test after 30 seconds.
  std::string wait_for(const std::string& text, bool with_attributes = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string shown;
    while (std::chrono::steady_clock::now() < deadline) {
      shown = screen(with_attributes);
      if (shown.find(text) != std::string::npos) return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "the screen never showed \"" << text << "\"; it shows:\n" << shown;
    return shown;
  }

 private:
  e2e::ProgramRun tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-S", socket_});
    e2e::ProgramOptions options;
    options.env["TERM"] = "xterm";
    // The review finds the project's own pending folder, not the runs' scratch one.
    options.env["GOLDEN_PENDING_DIR"] = std::nullopt;
    options.time_limit = std::chrono::seconds(20);
    return e2e::run_program("tmux", args, options);
  }

  std::string socket_;
};

class GoldenReviewOnATerminal : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project / ".git");
    for (const char* name : {"a.txt", "b.txt"}) {
      const std::string relative = std::string("tests/golden/") + name;
      write_bytes(project / relative, std::string("old ") + name + "\n");
      write_bytes(pending / (relative + ".meta"),
                  "{\"case\": \"golden_" + std::string(name, 1) + "\", \"golden\": \"" + relative +
                      "\", \"action\": \"change\", \"sha256\": \"" +
                      platform::sha256_hex(std::string("old ") + name + "\n") +
                      "\", \"platform\": \"linux\", \"suite\": \"golden_zix\"}\n");
      write_bytes(pending / relative, std::string("new ") + name + "\n");
    }
  }

  // golden-review with `args` in the project, then a line with its exit status, and the shell
  // kept alive so that the screen can still be read.
  std::string command(const std::string& args, const std::string& environment = "") const {
    return "cd " + shell_quoted(project.string()) + " && " + environment + " TERM=xterm " +
           shell_quoted(test_programs::golden_review) + " " + args +
           "; echo \"golden-review exited with $?\"; sleep 600";
  }

  const platform::test_support::ScratchDirectory scratch;
  const fs::path project = scratch.path() / "project";
  const fs::path pending = project / "build" / "golden-pending";
  const std::string socket = (scratch.path() / "tmux.sock").string();
};

TEST_F(GoldenReviewOnATerminal, AcceptTheFirstRejectTheSecond) {
  SKIP_WITHOUT_PROGRAM("tmux", "tmux");
  TmuxSession session(socket, command("review"));
  const std::string first = session.wait_for("q quit:");
  EXPECT_NE(first.find("[1/2] tests/golden/a.txt\n"), std::string::npos) << first;
  EXPECT_NE(first.find("-old a.txt\n+new a.txt\n"), std::string::npos) << first;
  session.send("a");
  const std::string second = session.wait_for("[2/2] tests/golden/b.txt");
  EXPECT_NE(second.find("accepted: change tests/golden/a.txt\n"), std::string::npos) << second;
  session.wait_for("-old b.txt");
  session.send("r");
  const std::string end = session.wait_for("golden-review exited with");
  EXPECT_NE(end.find("rejected: tests/golden/b.txt\naccepted 1, rejected 1, skipped 0, refused 0\n"
                     "golden-review exited with 0\n"),
            std::string::npos)
      << end;
  EXPECT_EQ(file_bytes(project / "tests/golden/a.txt"), "new a.txt\n");
  EXPECT_EQ(file_bytes(project / "tests/golden/b.txt"), "old b.txt\n");
  EXPECT_FALSE(fs::exists(pending / "tests/golden/a.txt.meta"));
  EXPECT_FALSE(fs::exists(pending / "tests/golden/b.txt.meta"));
  EXPECT_FALSE(fs::exists(pending / "tests/golden/b.txt"));
}

TEST_F(GoldenReviewOnATerminal, SkipThenRejectAllThatRemainAndAnUnknownKeyAsksAgain) {
  SKIP_WITHOUT_PROGRAM("tmux", "tmux");
  TmuxSession session(socket, command("review"));
  session.wait_for("q quit:");
  session.send("x");
  session.send("s");
  session.wait_for("[2/2] tests/golden/b.txt");
  session.send("R");
  const std::string end = session.wait_for("golden-review exited with");
  EXPECT_NE(end.find("accepted 0, rejected 1, skipped 1, refused 0\ngolden-review exited with 0\n"), std::string::npos)
      << end;
  EXPECT_TRUE(fs::exists(pending / "tests/golden/a.txt.meta"));
  EXPECT_FALSE(fs::exists(pending / "tests/golden/b.txt.meta"));
  EXPECT_EQ(file_bytes(project / "tests/golden/a.txt"), "old a.txt\n");
}

TEST_F(GoldenReviewOnATerminal, DiffIsColouredUnlessNoColorIsSet) {
  SKIP_WITHOUT_PROGRAM("tmux", "tmux");
  TmuxSession coloured(socket, command("diff a.txt"));
  const std::string shown = coloured.wait_for("golden-review exited with 0", true);
  // capture-pane -e writes each colour change as an SGR sequence: red 31, green 32.
  EXPECT_NE(shown.find("\x1b[31m-old a.txt"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\x1b[32m+new a.txt"), std::string::npos) << shown;

  TmuxSession plain(socket + "2", command("diff a.txt", "NO_COLOR=1"));
  const std::string uncoloured = plain.wait_for("golden-review exited with 0", true);
  EXPECT_NE(uncoloured.find("-old a.txt\n+new a.txt\n"), std::string::npos) << uncoloured;
  EXPECT_EQ(uncoloured.find("\x1b[3"), std::string::npos) << uncoloured;
}

}  // namespace
#endif
