#include "platform/posix/keeper_launch.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/io.h"

namespace platform::posix {
namespace {

struct Texts {
  std::string program;
  std::string working_directory;
  std::vector<std::string> args;
  std::vector<std::string> environment;
};

ToolLaunch launch_of(const Texts& texts) {
  ToolLaunch launch;
  launch.program = texts.program;
  launch.working_directory = texts.working_directory;
  launch.args = texts.args;
  launch.environment = texts.environment;
  return launch;
}

std::vector<std::string> listed(char** entries) {
  std::vector<std::string> out;
  for (; *entries != nullptr; ++entries) out.emplace_back(*entries);
  return out;
}

// The bytes of a launch file, to be spoilt by a test.
std::string bytes_of(const Fd& file) {
  std::string bytes;
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_SET), 0);
  EXPECT_EQ(read_all(file.get(), bytes), 0);
  return bytes;
}

Fd file_holding(const std::string& bytes) {
  Fd file(::memfd_create("spoilt-launch", MFD_CLOEXEC));
  EXPECT_EQ(write_all(file.get(), bytes), 0);
  return file;
}

// Values that a separator-based encoding would take apart or join: empty texts, separators of
// every kind, texts that look like headers. Each comes back where it was, and HOME stays HOME.
TEST(KeeperLaunch, EveryTextComesBackWhereItWasWhateverItsBytes) {
  const Texts texts{"/bin/tool", "", {"", "=", "\n\n", std::string(300, 'x'), "\xff\x01"},
                    {"EMPTY=", "HOME=/home/sandbox", "ZIX=/bin/tool", "X==="}};
  auto written = write_launch(launch_of(texts));
  ASSERT_TRUE(std::holds_alternative<Fd>(written));
  MappedLaunch mapped;
  ASSERT_TRUE(read_launch(std::get<Fd>(written).get(), mapped));
  EXPECT_STREQ(mapped.program, "/bin/tool");
  EXPECT_STREQ(mapped.working_directory, "");
  std::vector<std::string> argv = {"/bin/tool"};
  argv.insert(argv.end(), texts.args.begin(), texts.args.end());
  EXPECT_EQ(listed(mapped.argv), argv);
  EXPECT_EQ(listed(mapped.envp), texts.environment);
  unmap_launch(mapped);
  EXPECT_EQ(mapped.argv, nullptr);
}

TEST(KeeperLaunch, ATextHoldingNulIsRefusedWhereverItStands) {
  const std::string nul("a\0b", 3);
  const std::vector<Texts> rows = {
      {nul, "", {}, {}},
      {"/bin/tool", nul, {}, {}},
      {"/bin/tool", "", {"x", nul}, {}},
      {"/bin/tool", "", {}, {"HOME=/h", "A=" + nul}},
  };
  for (const Texts& row : rows) {
    auto written = write_launch(launch_of(row));
    ASSERT_TRUE(std::holds_alternative<SystemError>(written));
    EXPECT_EQ(std::get<SystemError>(written).code, EINVAL);
  }
}

// A file that is not whole, or whose lengths and counts say more than it holds, is refused by
// the keeper: it never reads past the file nor takes one text for another.
TEST(KeeperLaunch, AFileThatIsNotWholeIsRefused) {
  auto written = write_launch(launch_of({"/bin/tool", "/w", {"one"}, {"HOME=/h"}}));
  ASSERT_TRUE(std::holds_alternative<Fd>(written));
  const std::string whole = bytes_of(std::get<Fd>(written));
  const std::size_t header = whole.size() - (4 * 9 + std::strlen("/bin/tool/woneHOME=/h"));
  std::vector<std::string> spoilt;
  spoilt.push_back(whole.substr(0, whole.size() - 1));  // cut short
  spoilt.push_back(whole + "extra");                    // more than it says
  std::string long_length = whole;
  long_length[header] = '\x7f';  // the program's length past the end
  spoilt.push_back(long_length);
  std::string nul_inside = whole;
  nul_inside[header + 8 + 1] = '\0';  // a NUL inside the program's text
  spoilt.push_back(nul_inside);
  std::string many_args = whole;
  many_args[0] = '\x7f';  // more arguments than texts
  spoilt.push_back(many_args);
  spoilt.push_back(whole.substr(0, 4));  // no header
  for (std::size_t i = 0; i < spoilt.size(); ++i) {
    const Fd file = file_holding(spoilt[i]);
    MappedLaunch mapped;
    EXPECT_FALSE(read_launch(file.get(), mapped)) << "spoilt file " << i;
    unmap_launch(mapped);
  }
  const Fd file = file_holding(whole);
  MappedLaunch mapped;
  EXPECT_TRUE(read_launch(file.get(), mapped));
  unmap_launch(mapped);
}

}  // namespace
}  // namespace platform::posix
