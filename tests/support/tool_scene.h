#pragma once

// The private ground of an end-to-end test that runs the suite with stand-in tools: a root
// directory holding `tmp`, the suite's TMPDIR, and `tools`, where the tools report their pids
// (tests/tools/lingering_zix.sh). When the test ends, every reported process is killed and the
// root is removed, whatever the test left.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace e2e {

class ToolScene : public ::testing::Test {
 protected:
  /// The root is made as /tmp/<prefix>-XXXXXX.
  explicit ToolScene(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    std::string pattern = "/tmp/" + prefix_;
    pattern += "-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    tmpdir_ = root_ + "/tmp";
    tools_ = root_ + "/tools";
    std::filesystem::create_directories(tmpdir_);
    std::filesystem::create_directories(tools_);
  }

  void TearDown() override {
    for (pid_t pid : tool_pids()) ::kill(pid, SIGKILL);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  /// Every tool and tool child that reported itself.
  std::vector<pid_t> tool_pids() const {
    std::ifstream in(tools_ + "/pids");
    std::vector<pid_t> pids;
    for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
    return pids;
  }

  std::string root_;
  std::string tmpdir_;
  std::string tools_;

 private:
  std::string prefix_;
};

}  // namespace e2e
