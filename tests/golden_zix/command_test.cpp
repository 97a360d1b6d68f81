/*
 * Checks how a tool run is built, started and judged, from choosing the program through ZIX_BINARY
 * to reading the finished process. Some tests only inspect the request of a built Command; others
 * start bash, env or small scripts written into the sandbox home and read the CommandResult. The
 * environment and the tool time limit live outside the Command, so scoped objects set them and
 * must be alive when zix_command or shell_command builds it. A run consumes its Command, so a test
 * that runs one twice passes copies. run_command hands a start failure back as a value, while
 * run_or_fail turns it into a case failure whose text failure_message captures.
 */
#include "runner/cases/command.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <utility>
#include <vector>
#include <map>
#include <sstream>

#include "golden_test_programs.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "runner/cases/paths.h"
#include "tests/golden_zix/zix_suite.h"
#include "tests/support/case_checks.h"

namespace runner::cases {
namespace {

using ::golden::default_zix_path;
using ::golden::project_dir;
using ::golden::tool_path_for;
using ::golden::zix_command;
using namespace std::chrono_literals;
using ::golden::testing::CapturedOutput;
using ::golden::testing::failure_message;
using ::golden::testing::fixture_dir;
using ::golden::testing::ScopedEnv;

// Collects the overrides of the request, not the environment the child will finally see. A name
// set twice keeps its last value, and the map's sorting makes comparisons independent of the order
// in which variables were added.
std::map<std::string, std::string> env_of(const Command& command) {
  std::map<std::string, std::string> env;
  for (const auto& [name, value] : command.request().env) env[name] = value;
  return env;
}

SandboxHome home_in(platform::TempDir dir) { return adopt_as_sandbox_home(std::move(dir)); }

TEST(ToolPath, ComesFromZixBinaryWheneverItNamesAPath) {
  using State = platform::EnvPath::State;
  // The state decides, not the text: an absent variable and an empty path both carry "", yet only
  // the absent one selects the default.
  EXPECT_EQ(tool_path_for({State::absent, ""}), default_zix_path());
  EXPECT_EQ(tool_path_for({State::path, "/opt/zix"}), "/opt/zix");
  EXPECT_EQ(tool_path_for({State::path, ""}), "");
  // The byte 0xff is not valid UTF-8; it has to come through unchanged, because the result is used
  // as a path to start.
  EXPECT_EQ(tool_path_for({State::path, "/opt/zix\xff"}), "/opt/zix\xff");
  EXPECT_EQ(default_zix_path(), std::string(project_dir()) + "/target/debug/zix.exe");
}

// Where a value that is not Unicode names no path, the case fails rather than test the default.
TEST(ToolPath, AValueThatNamesNoPathFailsTheCase) {
  const platform::EnvPath not_a_path{platform::EnvPath::State::unrepresentable, ""};
  // The failure is expected to carry the place of the call, so the call must stay on the very next
  // line. A line inserted between the two, or a call wrapped onto a second line, breaks the
  // comparison below.
  const int line = __LINE__ + 1;
  const auto failure = ::golden::testing::failure_of([&] { tool_path_for(not_a_path); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->payload().display_text(),
            "ZIX_BINARY is not valid Unicode and names no program on this platform; the default build is not "
            "tested in its place");
  EXPECT_EQ(failure->where().line, static_cast<std::uint32_t>(line));
}

TEST(ToForwardSlashes, TurnsBackslashesAndShowsInvalidBytesAsReplacement) {
  EXPECT_EQ(to_forward_slashes("/src/proj/target/debug/zix.exe"), "/src/proj/target/debug/zix.exe");
  EXPECT_EQ(to_forward_slashes("C:\\src\\proj/zix.exe"), "C:/src/proj/zix.exe");
  // The lone byte 0xff becomes U+FFFD, so the result is fit for display but may no longer name the
  // same file. forward_slash_bytes is the variant that keeps the byte.
  EXPECT_EQ(to_forward_slashes("/odd\xff\\dir"), "/odd\uFFFD/dir");
}

TEST(ForwardSlashBytes, TurnsBackslashesAndKeepsEveryOtherByte) {
  EXPECT_EQ(forward_slash_bytes("C:\\src\\proj/zix.exe"), "C:/src/proj/zix.exe");
  EXPECT_EQ(forward_slash_bytes("/odd\xff\\dir"), "/odd\xff/dir");
  // For valid UTF-8 the two conversions must agree, including the two-byte character in the last
  // sample; they differ only where a byte has to be replaced.
  for (const char* valid : {"/src/proj/zix.exe", "C:\\a b\\zix.exe", "/caf\xc3\xa9/zix"})
    EXPECT_EQ(forward_slash_bytes(valid), to_forward_slashes(valid)) << valid;
}

TEST(ZixCommand, RunsTheSelectedToolWithTheSandboxEnvironment) {
  const SandboxHome home = home_in(fixture_dir());
  {
    // No value means the variable is unset, which selects the default path. The braces keep this
    // override from overlapping the next one.
    ScopedEnv unset("ZIX_BINARY", std::nullopt);
    Command command = zix_command(home);
    command.arg("setup").arg("testid");
    EXPECT_EQ(command.request().program, default_zix_path());
    EXPECT_EQ(command.request().args, (std::vector<std::string>{"setup", "testid"}));
    // LIVE is the tool path followed by " live" with no quoting, even when the path holds a blank,
    // as the second block shows.
    const std::map<std::string, std::string> expected{
        {"HOME", home.path()},
        {"USERPROFILE", home.path()},
        {"VDQ_HOME", home.path() + "/.vdq"},
        {"ZIX", to_forward_slashes(default_zix_path())},
        {"LIVE", to_forward_slashes(default_zix_path()) + " live"}};
    // Comparing whole maps also catches a sixth variable, which lookups by name would miss.
    EXPECT_EQ(env_of(command), expected);
  }
  {
    ScopedEnv other("ZIX_BINARY", "/opt/other build/zix");
    const Command command = zix_command(home);
    EXPECT_EQ(command.request().program, "/opt/other build/zix");
    // Indexing the temporary map yields an empty string for a missing name, so a variable that was
    // never set shows up as a mismatch rather than a crash.
    EXPECT_EQ(env_of(command)["ZIX"], "/opt/other build/zix");
    EXPECT_EQ(env_of(command)["LIVE"], "/opt/other build/zix live");
  }
}

TEST(ShellCommand, StartsTheSameToolAsTheDirectForm) {
  const SandboxHome home = home_in(fixture_dir());
  // Each row gives a value for ZIX_BINARY and the tool both forms must then use. The blank in the
  // second row forces quoting, and the third row is not UTF-8.
  const struct {
    std::optional<std::string> zix_binary;
    std::string tool;
  } table[] = {
      {std::nullopt, default_zix_path()},
      {"/opt/other build/zix", "/opt/other build/zix"},
#ifndef _WIN32
      // Windows environment values are UTF-16 text: no value holds these bytes there.
      {"/opt/\xff\xfe/zix", "/opt/\xff\xfe/zix"},
#endif
  };
  for (const auto& row : table) {
    ScopedEnv zix_binary("ZIX_BINARY", row.zix_binary);
    const Command command = shell_command(home, "echo 'msg' | {} deliver nosuchid fromid");
    EXPECT_TRUE(command.is_through_shell());
    EXPECT_EQ(command.request().program, "bash");
    // Has to be an ASSERT, since the lines below index both arguments.
    ASSERT_EQ(command.request().args.size(), 2u);
    EXPECT_EQ(command.request().args[0], "-c");
    // Only the command text carries the quoted path. For "/opt/other build/zix" it reads: echo
    // 'msg' | '/opt/other build/zix' deliver nosuchid fromid. The variables checked below hold the
    // same path without quotes.
    EXPECT_EQ(command.request().args[1],
              "echo 'msg' | " + shell_quote(row.tool) + " deliver nosuchid fromid");
    EXPECT_EQ(env_of(command), env_of(zix_command(home))) << row.tool;
    EXPECT_EQ(env_of(command)["ZIX"], row.tool);
    EXPECT_EQ(env_of(command)["LIVE"], row.tool + " live");
    EXPECT_EQ(env_of(command)["VDQ_HOME"], home.path() + "/.vdq");
    EXPECT_FALSE(zix_command(home).is_through_shell());
  }
}

// A path that is not UTF-8 reaches bash and the tool byte for byte, and bash runs that file.
TEST(ShellCommand, RunsAToolWhosePathIsNotUtf8) {
  const SandboxHome home = home_in(fixture_dir());
  const std::string tool = home.path() + "/odd \xff dir/zix";
  ASSERT_FALSE(platform::create_directories(home.path() + "/odd \xff dir"));
  ASSERT_FALSE(platform::write_whole_file(tool, "#!/bin/bash\nprintf '%s|%s|' \"$ZIX\" \"$*\"; cat\n"));
  // Without the execute bit bash would refuse to start the script.
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  ScopedEnv zix_binary("ZIX_BINARY", tool);
  auto result = run_command(shell_command(home, "echo 'msg' | {} deliver nosuchid fromid"));
  ASSERT_TRUE(std::holds_alternative<CommandResult>(result));
  // The final "msg" and its newline come from echo through the pipe, which proves that the tool
  // itself was the right-hand side of the pipeline.
  EXPECT_EQ(std::get<CommandResult>(result).stdout_bytes.view(), tool + "|deliver nosuchid fromid|msg\n");
  EXPECT_TRUE(std::get<CommandResult>(result).through_shell);
}

// Through bash a signal is an exit code, 128 + n; a direct run's code is the tool's own.
TEST(ShellSignal, AShellFormCodeOf128PlusASignalIsASignalEnd) {
  // Fills the result by position: status, the two empty outputs, the signal, then the shell flag.
  // Reordering the members of CommandResult would change what the rows mean.
  const auto run = [](std::optional<int> status, bool through_shell, int signal = 0) {
    return CommandResult{status, {}, {}, signal, through_shell};
  };
  // The shell signal is the code minus 128 when that lies from 1 to 64: 139 gives 11 and 192 gives
  // 64, while 128 would give 0 and 193 would give 65, so neither counts. The same 139 from a
  // direct run is an ordinary code. A run without a status is abnormal in either form but has no
  // shell signal, as there is no code to derive one from.
  const struct {
    CommandResult result;
    std::optional<int> shell_signal;
    bool abnormal;
  } table[] = {
      {run(139, true), 11, true},
      {run(137, true), 9, true},
      {run(129, true), 1, true},
      {run(162, true), 34, true},
      {run(192, true), 64, true},
      {run(193, true), std::nullopt, false},
      {run(128, true), std::nullopt, false},
      {run(255, true), std::nullopt, false},
      {run(127, true), std::nullopt, false},
      {run(1, true), std::nullopt, false},
      {run(0, true), std::nullopt, false},
      {run(139, false), std::nullopt, false},
      {run(std::nullopt, false, 11), std::nullopt, true},
      {run(std::nullopt, true, 9), std::nullopt, true},
  };
  for (const auto& row : table) {
    const std::string label =
        std::to_string(row.result.exit_code()) + (row.result.through_shell ? " via bash" : "");
    EXPECT_EQ(row.result.shell_signal(), row.shell_signal) << label;
    EXPECT_EQ(row.result.ended_abnormally(), row.abnormal) << label;
    // The code itself stays bash's, as the report shows it.
    if (row.result.status) {
      // Guarded because a run without a status reports -1 and has no value to compare with.
      EXPECT_EQ(row.result.exit_code(), *row.result.status) << label;
    }
  }
}

TEST(ShellQuote, LeavesOrdinaryPathsAloneAndQuotesTheRest) {
  EXPECT_EQ(shell_quote("/src/proj/target/debug/zix.exe"), "/src/proj/target/debug/zix.exe");
  EXPECT_EQ(shell_quote("/a b/zix"), "'/a b/zix'");
  // Nothing can be escaped inside single quotes, so each embedded quote closes the word, adds an
  // escaped quote and opens the word again: the four characters '\''.
  EXPECT_EQ(shell_quote("/it's/zix"), "'/it'\\''s/zix'");
  // An empty text needs its quotes, otherwise the shell would drop the word and shift the
  // arguments after it.
  EXPECT_EQ(shell_quote(""), "''");
}

TEST(ShellQuote, BashReadsTheQuotedTextAsOneUnchangedWord) {
  const platform::TempDir dir = fixture_dir();
  // One of the words is a command substitution that would create this file if bash evaluated it
  // instead of reading it literally.
  const std::string marker = dir.path() + "/INJECTED";
  const std::string words[] = {
      "/plain/path",          "/with blank/x", "it's", "\"double\" $HOME `id` \\n", "$(touch " + marker + ")",
      "a;b&c|d>e<f*?[]{}~#!", "tab\there",     "''''",
  };
  for (const std::string& word : words) {
    // printf repeats its format for each argument, so a word that bash split would print several
    // bars: "/with blank/x" would come out as "/with|blank/x|". The %s also leaves the backslash
    // in the text alone.
    const Command command = Command("bash").args({"-c", "printf '%s|' " + shell_quote(word)});
    auto result = run_command(Command(command));
    ASSERT_TRUE(std::holds_alternative<CommandResult>(result));
    EXPECT_EQ(std::get<CommandResult>(result).stdout_bytes.view(), word + "|") << word;
  }
  // Checked after the loop, once the word that names the marker has been through bash.
  EXPECT_FALSE(platform::path_exists(marker));
}

TEST(FillPlaceholder, ReplacesTheFirstPlaceholderOnly) {
  EXPECT_EQ(fill_placeholder("echo 'hello world' | {} deliver recvr senderid", "/p/zix.exe"),
            "echo 'hello world' | /p/zix.exe deliver recvr senderid");
  // The inserted value is not searched again, so braces inside it stay as they are.
  EXPECT_EQ(fill_placeholder("got: {}", "{} and {}"), "got: {} and {}");
  EXPECT_EQ(fill_placeholder("none", "x"), "none");
}

// The platform's own program that reports its environment: env(1) on POSIX, the probe on
// Windows (asked for the variables by name).
#ifdef _WIN32
const std::string environment_reporter = test_programs::process_probe;
const std::vector<std::string> reporter_args = {"env", "HOME", "USERPROFILE", "VDQ_HOME", "ZIX", "LIVE",
                                                "GOLDEN_INHERITED_PROBE"};
// On Windows the line expected from the probe is the value without its name.
std::string reported(const std::string& name, const std::string& value) { return value.empty() ? name : value; }
#else
const std::string environment_reporter = "/usr/bin/env";
// With no arguments env prints its whole environment, one NAME=value per line.
const std::vector<std::string> reporter_args = {};
std::string reported(const std::string& name, const std::string& value) { return name + "=" + value; }
#endif

TEST(RunCommand, HandsTheEnvironmentToTheChild) {
  const SandboxHome home = home_in(fixture_dir());
  // The reporter takes the tool's place, so zix_command starts it with the sandbox variables and
  // it prints what really arrived.
  ScopedEnv env_tool("ZIX_BINARY", environment_reporter);
  // This variable is not among the overrides of the command, so it reaches the child only if the
  // overrides are added to the inherited environment rather than replacing it.
  ScopedEnv inherited("GOLDEN_INHERITED_PROBE", "kept");
  Command command = zix_command(home);
  for (const std::string& arg : reporter_args) command.arg(arg);
  auto result = run_command(std::move(command));
  ASSERT_TRUE(std::holds_alternative<CommandResult>(result));
  // The leading newline lets the first line of the output match like the others, since each
  // expected line is searched for with a newline on both sides. Without that, HOME=/x would also
  // be found inside VDQ_HOME=/x/.vdq.
  const std::string out = "\n" + std::get<CommandResult>(result).stdout_bytes.to_string();
  const std::string tool = to_forward_slashes(environment_reporter);
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"HOME", home.path()},
                                                        {"USERPROFILE", home.path()},
                                                        {"VDQ_HOME", home.path() + "/.vdq"},
                                                        {"ZIX", tool},
                                                        {"LIVE", tool + " live"},
                                                        {"GOLDEN_INHERITED_PROBE", "kept"}}) {
    // Appended piece by piece: g++ 12 at -O3 misreads a short literal joined to a temporary
    // string as an overlapping copy (-Wrestrict).
    std::string line = "\n";
    line += reported(name, value);
    line += '\n';
    EXPECT_NE(out.find(line), std::string::npos) << name << " not in\n" << out;
  }
}

TEST(RunCommand, ASignalEndedRunHasExitCodeMinusOneAndItsSignal) {
  // The shell sends the signal to itself, and it is the process started directly, so the platform
  // reports a signal and no exit code. The -1 comes from exit_code() filling in for the absent
  // status.
  auto result = run_command(Command("bash").args({"-c", "kill -TERM $$"}));
  ASSERT_TRUE(std::holds_alternative<CommandResult>(result));
  EXPECT_EQ(std::get<CommandResult>(result).exit_code(), -1);
  EXPECT_FALSE(std::get<CommandResult>(result).status.has_value());
  EXPECT_EQ(std::get<CommandResult>(result).signal, SIGTERM);
}

// Covers a path with no file, an empty program name and a directory. The command is built inside
// each lambda, while the override of its block is still in force.
TEST(RunOrFail, AStartFailureNamesTheRunAndTheSystemError) {
  const SandboxHome home = home_in(fixture_dir());
  {
    ScopedEnv missing("ZIX_BINARY", home.path() + "/missing-zix");
    EXPECT_EQ(
        failure_message([&] { run_or_fail(zix_command(home).arg("list"), "failed to run zix.sh list"); }),
        "failed to run zix.sh list: " + ::golden::testing::system_errors::missing_file().describe());
  }
  {
    ScopedEnv empty("ZIX_BINARY", "");
    // An empty ZIX_BINARY counts as a path and does not fall back to the default, so starting it
    // fails with the same error as a missing file.
    EXPECT_EQ(failure_message([&] {
                run_or_fail(zix_command(home).args({"setup", "recvr"}), "setup recvr failed");
              }),
              "setup recvr failed: " + ::golden::testing::system_errors::missing_file().describe());
  }
  {
    ScopedEnv directory("ZIX_BINARY", home.path());
    EXPECT_EQ(failure_message([&] {
                run_or_fail(zix_command(home).args({"stop", "--all"}), "failed to run zix.sh stop --all");
              }),
              "failed to run zix.sh stop --all: " + ::golden::testing::system_errors::directory_as_program().describe());
  }
}

TEST(RunOrFail, AShellFormWhoseBashCannotStartSaysBashWasNotFound) {
  const SandboxHome home = home_in(fixture_dir());
  // A search path holding only the (empty but for settings) home.
  ScopedEnv path("PATH", home.path());
  const std::string message = failure_message(
      [&] { run_or_fail(shell_command(home, "echo 'msg' | {} deliver nosuchid fromid"), "deliver_no_target failed"); });
  const std::string expected =
      "deliver_no_target failed: `bash` was not found on the search path: NotFound (os error 2): ";
  // Only the beginning is compared, because the message goes on after the last colon with text
  // this test leaves open. The full message is printed on a mismatch.
  EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
}

// A text cut at its NUL would reach the tool as another value (an argument for HOME): every
// text of a command that holds one fails the run, naming it, and nothing starts.
TEST(RunOrFail, ATextHoldingNulFailsTheRunNamingItAndStartsNothing) {
  const platform::TempDir scratch = fixture_dir();
  const std::string marker = scratch.path() + "/started";
  // The length is given explicitly; built from the bare literal, the string would end at the NUL
  // and hold just "a".
  const std::string nul_text("a\0b", 3);
  struct Row {
    std::string what;
    std::function<void(Command&)> add;
  };
  // Each row puts the NUL into a different text of the command. Arguments are counted from 1: the
  // loop has already added "-c", the script and the marker, so the one added here is argument 4.
  const std::vector<Row> rows = {
      {"argument 4", [&](Command& c) { c.arg(nul_text); }},
      {"the variable `HOME`", [&](Command& c) { c.env("HOME", nul_text); }},
      {"the name of an environment variable", [&](Command& c) { c.env(nul_text, "x"); }},
      {"the name of a removed environment variable", [&](Command& c) { c.env_remove(nul_text); }},
      {"the working directory", [&](Command& c) { c.working_directory(nul_text); }},
  };
  for (const Row& row : rows) {
    Command command("bash");
    // After -c and the script, bash takes the next argument as $0, so a started run would create
    // the marker file. Its absence is the evidence that nothing was started.
    command.arg("-c").arg("touch \"$0\"").time_limit(ToolTimeout{10s, "10"});
    command.arg(marker);
    row.add(command);
    EXPECT_EQ(failure_message([&] { run_or_fail(std::move(command), "failed to run it"); }),
              "failed to run it: " + row.what + " holds a NUL byte, which no program can receive: `a\\x00b`")
        << row.what;
    EXPECT_FALSE(platform::path_exists(marker)) << row.what;
    // Below the runner's message, the process layer refuses the same request on its own.
    Command direct = Command("bash").args({"-c", "touch \"$0\"", marker});
    // The same text is added to a command that goes straight to run_command, where the refusal
    // comes back as a SystemError value and not as a failed case.
    row.add(direct);
    const auto ran = run_command(std::move(direct));
    ASSERT_TRUE(std::holds_alternative<platform::SystemError>(ran)) << row.what;
    EXPECT_EQ(std::get<platform::SystemError>(ran).kind(), "InvalidInput") << row.what;
    EXPECT_FALSE(platform::path_exists(marker)) << row.what;
  }
  // The program is passed to the constructor and not added afterwards, so it cannot be a row of
  // the table.
  Command program(nul_text);
  EXPECT_EQ(failure_message([&] { run_or_fail(std::move(program), "failed to run it"); }),
            "failed to run it: the program holds a NUL byte, which no program can receive: `a\\x00b`");
}

// Sets the run's tool time limit for the object's lifetime.
class ScopedToolTimeout {
 public:
  // The destructor clears the limit and does not restore an earlier one, so these objects must not
  // be nested: the end of the inner one would leave the outer scope without a limit.
  explicit ScopedToolTimeout(std::optional<ToolTimeout> timeout) { set_tool_timeout(std::move(timeout)); }
  // A copy would clear the limit at its own end, while the original is still meant to hold it.
  ScopedToolTimeout(const ScopedToolTimeout&) = delete;
  ScopedToolTimeout& operator=(const ScopedToolTimeout&) = delete;
  ~ScopedToolTimeout() { set_tool_timeout(std::nullopt); }
};

TEST(ToolTimeout, EveryRunOfTheToolGetsTheConfiguredLimit) {
  const SandboxHome home = home_in(fixture_dir());
  {
    ScopedToolTimeout limit(ToolTimeout{1500ms, "1.5"});
    // All three ways of building a command are covered, and all three commands are built while the
    // limit is set.
    for (const Command& command : {zix_command(home), shell_command(home, "echo x | {} deliver a b"),
                                   tool_command(home, "/opt/zix")}) {
      // The request holds the duration the process layer works with, while timeout() also keeps
      // the text "1.5", so messages can show the limit as it was written.
      EXPECT_EQ(command.request().time_limit, std::optional<std::chrono::nanoseconds>(1500ms));
      ASSERT_TRUE(command.timeout().has_value());
      EXPECT_EQ(command.timeout()->seconds_text, "1.5");
    }
  }
  // With the scoped object gone, newly built commands have no limit again.
  EXPECT_FALSE(zix_command(home).request().time_limit.has_value());
  EXPECT_FALSE(shell_command(home, "{} list").timeout().has_value());
}

// A tool that never ends, and starts a child that would hold its outputs open: both forms of
// the run end at the limit with what the tool wrote until then.
TEST(RunOrFail, ARunThatOutlivesItsLimitFailsWithTheRunMessageAndShowsItsOutput) {
  const SandboxHome home = home_in(fixture_dir());
#ifdef _WIN32
  // The probe's `hang` is that tool; the shell form needs the Windows bash on the search path.
  ScopedEnv zix_binary("ZIX_BINARY", test_programs::process_probe);
  const std::vector<std::string> direct_args = {"hang", "list"};
  const std::string shell_template = "echo 'msg' | {} hang deliver";
#else
  const std::string tool = home.path() + "/hanging-zix";
  // The background sleep inherits both outputs, and wait keeps the script itself alive. Ending
  // only the script would leave the outputs open for up to 100 seconds. The first argument is
  // echoed, which tells the direct run ("list") from the shell run ("deliver").
  ASSERT_FALSE(platform::write_whole_file(
      tool, "#!/bin/bash\necho \"started $1\"; echo waiting >&2; sleep 100 & wait\n"));
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  ScopedEnv zix_binary("ZIX_BINARY", tool);
  const std::vector<std::string> direct_args = {"list"};
  const std::string shell_template = "echo 'msg' | {} deliver nosuchid fromid";
#endif
#ifdef _WIN32
  // The limit must fall after the probe has written. Under Wine, starting bash, the probe and
  // its child takes a good part of a second, and several seconds on a loaded machine.
  const ToolTimeout timeout{8s, "8"};
#else
  const ToolTimeout timeout{500ms, "0.5"};
#endif
  // Must come before the commands are built, because they take up the limit at that point.
  ScopedToolTimeout limit(timeout);
  Command direct = zix_command(home);
  for (const std::string& arg : direct_args) direct.arg(arg);
  const struct {
    Command command;
    const char* run_message;
    const char* out;
  } table[] = {
      {direct, "failed to run zix.sh list", "started list\n"},
      {shell_command(home, shell_template), "deliver_no_target failed", "started deliver\n"},
  };
  for (const auto& row : table) {
    // Runs a copy, as the same row is run again through run_or_fail below.
    auto ran = run_command(Command(row.command));
    ASSERT_TRUE(std::holds_alternative<CommandResult>(ran));
    const CommandResult& result = std::get<CommandResult>(ran);
    // An ASSERT, because the next line reads the value.
    ASSERT_TRUE(result.timed_out_after.has_value()) << row.run_message;
    EXPECT_EQ(result.timed_out_after->seconds_text, timeout.seconds_text);
    EXPECT_EQ(result.stdout_bytes.view(), row.out);
    EXPECT_EQ(result.stderr_bytes.view(), "waiting\n");

    // Must exist before the second run: the failure message names only the limit, and the output
    // collected so far is printed separately.
    CapturedOutput printed;
    EXPECT_EQ(failure_message([&] { run_or_fail(Command(row.command), row.run_message); }),
              std::string(row.run_message) + ": the tool timed out after " + timeout.seconds_text + "s");
    // Pins the order of the report: the limit, then standard output, then standard error. Text
    // printed after that is left open.
    EXPECT_TRUE(printed.text().starts_with(
        "the run outlived GOLDEN_TOOL_TIMEOUT (" + timeout.seconds_text +
        "s) and was ended with everything it started\n"
        "standard output of the tool until then:\n" +
        std::string(row.out) + "standard error of the tool until then:\nwaiting\n"))
        << printed.text();
  }
}

TEST(RunOrFail, ARunWithinItsLimitIsAnOrdinaryRun) {
  const SandboxHome home = home_in(fixture_dir());
#ifdef _WIN32
  // The probe's `exit 3` prints nothing.
  ScopedEnv zix_binary("ZIX_BINARY", test_programs::process_probe);
  const std::vector<std::string> args = {"exit", "3"};
  const char* out = "";
#else
  const std::string tool = home.path() + "/quick-zix";
  // A code other than 0 shows that run_or_fail passes a finished run back whatever its exit code;
  // judging the code is left to the caller.
  ASSERT_FALSE(platform::write_whole_file(tool, "#!/bin/bash\necho done; exit 3\n"));
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  ScopedEnv zix_binary("ZIX_BINARY", tool);
  const std::vector<std::string> args = {"list"};
  const char* out = "done\n";
#endif
  // Far longer than the script needs, so the run ends by itself even on a slow machine.
  ScopedToolTimeout limit(ToolTimeout{60s, "60"});
  Command command = zix_command(home);
  for (const std::string& arg : args) command.arg(arg);
  const CommandResult result = run_or_fail(std::move(command), "failed to run zix.sh list");
  // An absent value means the run ended on its own, even though a limit was set.
  EXPECT_FALSE(result.timed_out_after.has_value());
  EXPECT_EQ(result.exit_code(), 3);
  EXPECT_EQ(result.stdout_bytes.view(), out);
}

}  // namespace
}  // namespace runner::cases
