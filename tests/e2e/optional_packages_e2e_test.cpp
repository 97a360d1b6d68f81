// The test command's ordinary output on a machine without optional packages: this project is
// configured in a mount namespace where xmllint is hidden (/dev/null bound over it) and
// /usr/share/terminfo is empty, and configuring must name each missing package and the tests
// that will skip for want of it; python3 stays, so it must not be named.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_test_programs.h"
#include "tests/support/optional_programs.h"
#include "tests/support/program_run.h"
#include "tests/support/scratch_directory.h"

namespace {

using e2e::ProgramRun;
using e2e::run_program;

// Runs in the new mount namespace: hides the program named by $1 wherever the tests would look
// for it, empties the terminfo directory, then configures the project with the rest.
constexpr const char* hide_and_configure = R"sh(set -e
for path in "$(command -v "$1" || true)" "/usr/bin/$1"; do
  if [ -e "$path" ]; then mount --bind /dev/null "$path"; fi
done
if [ -d /usr/share/terminfo ]; then mount -t tmpfs none /usr/share/terminfo; fi
shift
exec "$@")sh";

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.starts_with(prefix)) found.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return found;
}

TEST(OptionalPackages, ConfiguringNamesEachMissingPackageAndTheTestsThatSkip) {
  // A mount namespace needs root (as in CI) or unprivileged user namespaces.
  const auto within_limit = [](std::string seconds, std::vector<std::string> command) {
    command.insert(command.begin(), std::move(seconds));
    return command;
  };
  const auto namespace_works = [&](const std::vector<std::string>& unshare) {
    std::vector<std::string> probe = within_limit("10", unshare);
    probe.push_back("true");
    return run_program("/usr/bin/timeout", probe);
  };
  std::vector<std::string> unshare = {"unshare", "-m"};
  if (namespace_works(unshare).exit_status != 0) unshare = {"unshare", "-r", "-m"};
  const ProgramRun probed = namespace_works(unshare);
  if (probed.exit_status != 0) GTEST_SKIP() << "no mount namespace can be made here: " << probed.err;

  platform::test_support::ScratchDirectory scratch;
  std::vector<std::string> args = within_limit("300", unshare);
  args.insert(args.end(), {"sh", "-c", hide_and_configure, "sh", "xmllint", test_paths::cmake_command, "-S", test_paths::project, "-B",
                           (scratch.path() / "build").string(), "-G", test_paths::cmake_generator,
                           std::string("-DCMAKE_MAKE_PROGRAM=") + test_paths::make_program, std::string("-DCMAKE_CXX_COMPILER=") + test_paths::cxx_compiler,
                           "-DGOLDEN_BUILD_BENCHMARKS=OFF"});
  const ProgramRun configured = run_program("/usr/bin/timeout", args);
  ASSERT_EQ(configured.exit_status, 0) << configured.out << configured.err;

  const std::vector<std::string> lines = lines_starting(configured.out + configured.err, "Optional package ");
  ASSERT_EQ(lines.size(), 2u) << configured.out << configured.err;
  const std::string xml_line =
      "Optional package libxml2-utils is not installed (no xmllint); these tests will skip: "
      "SplitClassName.ByCaseKind, JunitFormatterTest.HostileDocumentIsWellFormedAndReadsBack, ";
  EXPECT_TRUE(lines[0].starts_with(xml_line)) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(", LauncherEndToEnd.GoldenSuiteInThreeShards")) << lines[0];
  EXPECT_EQ(lines[1],
            "Optional package ncurses-term is not installed (nothing under /usr/share/terminfo); these tests will "
            "skip: FindDescriptionFile.AnEmptyTerminfoDirsPartIsTheSystemDirectory");
}

// The list that configuring prints is the one the tests are held to: a test that may skip for
// want of a program and is not named there fails.
TEST(OptionalPackages, ATestThatMaySkipMustBeNamedForItsProgram) {
  struct Check {
    const char* program;
    const char* test;
    bool named;
  };
  for (const Check& check : {Check{"xmllint", "LauncherEndToEnd.GoldenSuiteInThreeShards", true},
                             Check{"python3", "JsonFormatterTest.AnyTestOfTheSuite", true},
                             Check{"python3", "LauncherEndToEnd.GoldenSuiteInThreeShards", false},
                             Check{"xmllint", "LauncherEndToEnd.GoldenSuiteInThree", false},
                             Check{"python3", "JsonFormatterTestMore.Name", false},
                             Check{"tput", "FormatsEndToEnd.SampleSuiteJsonStream", false}}) {
    const auto problem = e2e::undeclared_skip(check.program, check.test);
    EXPECT_EQ(!problem, check.named) << check.program << " " << check.test;
    if (problem) {
      EXPECT_EQ(*problem, std::string(check.test) + " may skip for want of " + check.program +
                              ", but cmake/OptionalPackages.cmake does not name it there");
    }
  }
}

}  // namespace
