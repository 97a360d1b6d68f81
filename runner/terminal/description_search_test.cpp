#include "runner/terminal/description_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "tests/support/description_builder.h"
#include "tests/support/scratch_directory.h"

namespace runner {
namespace {

using test_support::DescriptionBuilder;
using platform::test_support::ScratchDirectory;
using Dirs = std::vector<std::string>;

// The home directory is joined with the platform's own separator; the fixed directories are
// rooted paths on every platform (on Windows, on the current drive).
#ifdef _WIN32
constexpr const char* test_home = "C:\\Users\\u";
constexpr const char* test_home_terminfo = "C:\\Users\\u\\.terminfo";
#else
constexpr const char* test_home = "/home/u";
constexpr const char* test_home_terminfo = "/home/u/.terminfo";
#endif

TEST(DescriptionDirectories, FollowTerminfoThenTerminfoDirsOrTheFixedList) {
  const Dirs fixed{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"};
  DescriptionSearchEnvironment environment;
  EXPECT_EQ(description_directories(environment), fixed);

  environment.home = test_home;
  Dirs with_home{test_home_terminfo};
  with_home.insert(with_home.end(), fixed.begin(), fixed.end());
  EXPECT_EQ(description_directories(environment), with_home);

  environment.terminfo = "/mine";
  with_home.insert(with_home.begin(), "/mine");
  EXPECT_EQ(description_directories(environment), with_home);

  // TERMINFO_DIRS replaces the home and fixed directories; an empty part is the system one
  environment.terminfo_dirs = ":/opt/ti";
  EXPECT_EQ(description_directories(environment), (Dirs{"/mine", "/usr/share/terminfo", "/opt/ti"}));
  environment.terminfo.reset();
  environment.terminfo_dirs = "";
  EXPECT_EQ(description_directories(environment), (Dirs{"/usr/share/terminfo"}));
  environment.terminfo_dirs = "/a::/b:";
  EXPECT_EQ(description_directories(environment),
            (Dirs{"/a", "/usr/share/terminfo", "/b", "/usr/share/terminfo"}));
}

// The directories are named relative to the scratch directory, made the working directory:
// TERMINFO_DIRS is split at ":", so on Windows it cannot hold a drive-letter path.
class FindDescriptionFile : public testing::Test {
 protected:
  FindDescriptionFile() : previous_directory_(std::filesystem::current_path()) {
    std::filesystem::current_path(scratch_.path());
  }
  ~FindDescriptionFile() override { std::filesystem::current_path(previous_directory_); }

  DescriptionSearchEnvironment only(const Dirs& directories) const {
    DescriptionSearchEnvironment environment;
    std::string joined;
    for (std::size_t i = 0; i < directories.size(); ++i) joined += (i == 0 ? "" : ":") + directories[i];
    environment.terminfo_dirs = joined;
    return environment;
  }
  static std::string dir(const std::string& name) { return name.empty() ? "." : name; }

  ScratchDirectory scratch_;
  std::filesystem::path previous_directory_;
};

TEST_F(FindDescriptionFile, TriesTheFirstCharacterThenItsHexCodeInEachExistingDirectory) {
  scratch_.write("first/78/xterm-test", "hex");
  scratch_.write("second/x/xterm-test", "char");
  scratch_.write("second/78/xterm-test", "hex");
  scratch_.write_at(std::filesystem::path(u8"second/c3/\u00e9-test"), "not the code point");
  scratch_.write_at(std::filesystem::path(u8"second/e9/\u00e9-test"), "code point");

  // a missing directory is skipped; the earlier directory wins even through its hex form
  EXPECT_EQ(find_description_file("xterm-test", only({dir("missing"), dir("first"), dir("second")})),
            dir("first") + "/78/xterm-test");
  EXPECT_EQ(find_description_file("xterm-test", only({dir("second"), dir("first")})),
            dir("second") + "/x/xterm-test");
  EXPECT_EQ(find_description_file("\xc3\xa9-test", only({dir("second")})),
            dir("second") + "/e9/\xc3\xa9-test");
  EXPECT_EQ(find_description_file("nothing", only({dir("first"), dir("second")})), std::nullopt);
  EXPECT_EQ(find_description_file("", only({dir("first"), dir("second")})), std::nullopt);
}

TEST_F(FindDescriptionFile, AnyKindOfEntryCounts) {
  std::filesystem::create_directories(scratch_.path() / "ti" / "d" / "dir-entry");
  EXPECT_EQ(find_description_file("dir-entry", only({dir("ti")})), dir("ti") + "/d/dir-entry");
}

// Windows' stat refuses a directory named with a trailing separator.
std::string without_trailing_separator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// Each of these names would reach an existing entry if it were used as a path component.
TEST_F(FindDescriptionFile, NamesThatAreNotPlainFileNamesNameNoDescription) {
  const std::string real = DescriptionBuilder{}.bytes();
  scratch_.write("real/x", real);
  scratch_.write("ti/x", real);
  scratch_.write("ti/f/f/x", real);
  std::filesystem::create_directories(scratch_.path() / "ti" / "y" / "y");
  const struct {
    std::string name;
    std::string reached;  ///< where "<dir>/<c>/<name>" leads
  } cases[] = {
      {".", "ti"},          {"..", ""},          {"../real/x", "real/x"},
      {"./x", "ti/x"},      {"f/x", "ti/f/f/x"}, {"y/", "ti/y/y"},
#ifdef _WIN32
      {"f\\x", "ti/f/f/x"},
#endif
  };
  for (const auto& c : cases) {
    const std::string composed = dir("ti") + "/" + c.name.substr(0, 1) + "/" + c.name;
    ASSERT_TRUE(std::filesystem::equivalent(without_trailing_separator(composed),
                                            without_trailing_separator(dir(c.reached))))
        << composed;
    EXPECT_EQ(find_description_file(c.name, only({dir("ti")})), std::nullopt) << c.name;
  }
#ifndef _WIN32
  // A backslash is an ordinary character in a name here.
  scratch_.write("ti/b/b\\x", real);
  EXPECT_EQ(find_description_file("b\\x", only({dir("ti")})), dir("ti") + "/b/b\\x");
#endif
}

TEST_F(FindDescriptionFile, TerminfoComesFirstAndHomeOnlyWithoutTerminfoDirs) {
  scratch_.write("home/.terminfo/h/here", "home");
  scratch_.write("own/h/here", "own");
  DescriptionSearchEnvironment environment;
  environment.home = dir("home");
  const std::string home_terminfo = (std::filesystem::path(dir("home")) / ".terminfo").string();
  EXPECT_EQ(find_description_file("here", environment), home_terminfo + "/h/here");
  environment.terminfo = dir("own");
  EXPECT_EQ(find_description_file("here", environment), dir("own") + "/h/here");
  environment.terminfo.reset();
  environment.terminfo_dirs = dir("elsewhere");
  EXPECT_EQ(find_description_file("here", environment), std::nullopt);
}

// ":/opt/ti" means the system directory first, then /opt/ti (a scratch directory here).
TEST_F(FindDescriptionFile, AnEmptyTerminfoDirsPartIsTheSystemDirectory) {
  std::string system_entry;
  std::error_code no_directory;
  for (std::filesystem::recursive_directory_iterator it("/usr/share/terminfo", no_directory), end; it != end;
       ++it) {
    if (it->is_regular_file()) {
      system_entry = it->path().filename().string();
      break;
    }
  }
  if (system_entry.empty())
    GTEST_SKIP() << "no description under /usr/share/terminfo (Debian package ncurses-term)";
  scratch_.write("opt-ti/" + system_entry.substr(0, 1) + "/" + system_entry, "shadowed");
  scratch_.write("opt-ti/o/only-here", "found");
  const auto environment = only({"", dir("opt-ti")});
  const auto found = find_description_file(system_entry, environment);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->starts_with("/usr/share/terminfo/")) << *found;
  EXPECT_EQ(find_description_file("only-here", environment), dir("opt-ti") + "/o/only-here");
}

class LoadDescription : public testing::Test {
 protected:
  DescriptionEnvironment with_term(std::optional<std::string> term) const {
    DescriptionEnvironment environment;
    if (term) environment.term = {platform::EnvValue::State::present, *term};
    environment.search.terminfo = scratch_.str();
    environment.search.terminfo_dirs = "";  // keep the machine's own descriptions out
    return environment;
  }

  ScratchDirectory scratch_;
};

TEST_F(LoadDescription, ReadsTheFileThatTermNames) {
  DescriptionBuilder builder;
  builder.names = "fixture|test";
  builder.number("colors", 8).string("setaf", "\x1b[3%p1%dm");
  scratch_.write("f/fixture", builder.bytes());
  const auto loaded = load_description_from_environment(with_term("fixture"));
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value().names, (std::vector<std::string>{"fixture", "test"}));
  EXPECT_EQ(loaded.value().numbers.at("colors"), 8u);
}

TEST_F(LoadDescription, FailsWithoutAUsableTerm) {
  auto environment = with_term(std::nullopt);
  environment.msyscon = "mintty.exe";  // not consulted when TERM is unset
  EXPECT_FALSE(load_description_from_environment(environment).ok());

  environment.term = {platform::EnvValue::State::not_unicode, "fixture\xff"};
  scratch_.write("f/fixture\xff", DescriptionBuilder{}.bytes());
  EXPECT_FALSE(load_description_from_environment(environment).ok());
}

TEST_F(LoadDescription, FailsOnAMissingOrMalformedFile) {
  const auto missing = load_description_from_environment(with_term("absent"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "terminfo file not found");

  scratch_.write("e/elf",
                 "\x7f"
                 "ELF\x02\x01\x01");
  const auto malformed = load_description_from_environment(with_term("elf"));
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.error(), "invalid magic number, found 42577");

  std::filesystem::create_directories(scratch_.path() / "d" / "directory");
  EXPECT_FALSE(load_description_from_environment(with_term("directory")).ok());
}

// A name that leads out of the directories is an unknown terminal, fallback included.
TEST_F(LoadDescription, ANameWithAPathSeparatorIsAnUnknownTerminal) {
  DescriptionBuilder builder;
  builder.number("colors", 8).string("setaf", "\x1b[3%p1%dm").string("setab", "\x1b[4%p1%dm");
  scratch_.write("real/x", builder.bytes());
  auto environment = with_term("./real/x");
  ASSERT_TRUE(load_description_file(scratch_.str() + "/././real/x").ok());
  const auto loaded = load_description_from_environment(environment);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "terminfo file not found");
  environment.msyscon = "mintty.exe";
  const auto fallback = load_description_from_environment(environment);
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ(fallback.value(), builtin_mintty_description());
}

TEST_F(LoadDescription, FallsBackToTheBuiltInDescriptionForMintty) {
  scratch_.write("e/elf",
                 "\x7f"
                 "ELF");
  for (const char* term : {"absent", "elf"}) {
    auto environment = with_term(term);
    environment.msyscon = "mintty.exe";
    const auto loaded = load_description_from_environment(environment);
    ASSERT_TRUE(loaded.ok()) << term;
    EXPECT_EQ(loaded.value(), builtin_mintty_description());
    EXPECT_EQ(loaded.value().numbers.at("colors"), 8u);
    EXPECT_EQ(loaded.value().strings.at("setaf"), "\x1b[3%p1%dm");

    environment.msyscon = "mintty";  // only the exact value
    EXPECT_FALSE(load_description_from_environment(environment).ok()) << term;
  }
}

#ifndef _WIN32

// Only a regular file is read: anything else found by the search is refused unread ("cannot
// read"), where reading a device would give the reader's own complaint or never end.
TEST_F(LoadDescription, ReadsOnlyRegularFilesFollowingLinks) {
  scratch_.write("real/fixture", DescriptionBuilder{}.bytes());
  for (const char* subdirectory : {"l", "z", "n"})
    std::filesystem::create_directories(scratch_.path() / subdirectory);
  std::filesystem::create_symlink(scratch_.path() / "real" / "fixture", scratch_.path() / "l" / "linked");
  std::filesystem::create_symlink("/dev/zero", scratch_.path() / "z" / "zero-device");
  std::filesystem::create_symlink("/dev/null", scratch_.path() / "n" / "null-device");

  const auto linked = load_description_from_environment(with_term("linked"));
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ(linked.value().names.front(), "fixture");
  for (const char* device : {"zero-device", "null-device"}) {
    const auto loaded = load_description_from_environment(with_term(device));
    ASSERT_FALSE(loaded.ok()) << device;
    EXPECT_TRUE(loaded.error().starts_with("cannot read ")) << loaded.error();
  }
}

// Loads on another thread. Should the load ever open the FIFO and wait for a writer or for
// data, the test opens the FIFO's other end itself after a while and closes it, so that the
// load returns and the test fails instead of hanging.
TextResult<TerminalDescription> load_releasing_fifo(const DescriptionEnvironment& environment,
                                                    const std::string& fifo) {
  auto pending =
      std::async(std::launch::async, [&] { return load_description_from_environment(environment); });
  if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "loading the FIFO " << fifo << " as a description blocked";
    const int other_end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (other_end >= 0) ::close(other_end);
  }
  return pending.get();
}

TEST_F(LoadDescription, AFifoNamedLikeADescriptionNeverBlocks) {
  std::filesystem::create_directories(scratch_.path() / "p");
  const std::string fifo = scratch_.str() + "/p/pipe-term";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

  auto environment = with_term("pipe-term");
  const auto loaded = load_releasing_fifo(environment, fifo);
  ASSERT_FALSE(loaded.ok());
  EXPECT_TRUE(loaded.error().starts_with("cannot read ")) << loaded.error();

  // With MSYSCON saying mintty the FIFO is an unreadable description like any other.
  environment.msyscon = "mintty.exe";
  const auto builtin = load_releasing_fifo(environment, fifo);
  ASSERT_TRUE(builtin.ok());
  EXPECT_EQ(builtin.value(), builtin_mintty_description());
}

#endif

}  // namespace
}  // namespace runner
