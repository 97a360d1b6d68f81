// The golden suite as a user runs it: against the stand-in tool, and against misbehaving tools
// (small bash scripts) that show each failure text as the report prints it. Every run gets its
// own TMPDIR, which must be empty again afterwards: no sandbox home outlives its case.
//
// A second build of the suite, golden_zix_relocated, has its project directory in a fixture
// tree whose name holds blanks, quotes and shell syntax; the tests fill that tree with golden
// files and a default tool of their choosing, which is the only way to reach the piped runs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "golden_e2e_paths.h"
#include "platform/files.h"
#include "platform/temp_dir.h"
#include "tests/e2e/optional_programs.h"
#include "tests/e2e/program_run.h"

namespace {

namespace fs = std::filesystem;

// Names are kept without their "golden_" prefix, which the parsing and listing code adds back. The
// order counts: the one-thread run and the --list output are compared with text built by walking
// this array. The number of entries is also written out as 9 in expect_only_failures and in the
// expected headings, so a new case has to change those too.
constexpr const char* all_cases[] = {"cleanup_session_empty",
                                     "deliver",
                                     "deliver_no_target",
                                     "list_empty",
                                     "session_resume_empty",
                                     "setup",
                                     "stop_all",
                                     "stop_nonexistent",
                                     "unknown_cmd"};

constexpr const char* not_found = "NotFound (os error 2): No such file or directory";

// create() returns either the directory or an error. The error becomes an exception, so that the
// helper can also initialise fixture members, where a gtest assertion could not stop the test.
platform::TempDir temp_dir() {
  auto created = platform::TempDir::create();
  if (auto* error = std::get_if<platform::SystemError>(&created)) throw std::runtime_error(error->describe());
  return std::get<platform::TempDir>(std::move(created));
}

// The mode is set by a separate chmod, so the umask does not alter it. Tool scripts pass 0755, and
// one test relies on 0644 to get a file that exists but cannot be executed.
void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  if (auto error = platform::write_whole_file(path, bytes))
    throw std::runtime_error(path + ": " + error->describe());
  ::chmod(path.c_str(), mode);
}

// A file that cannot be read throws rather than yielding an empty string, which a comparison could
// take for the file's content.
std::string read_file(const std::string& path) {
  std::string bytes;
  if (auto error = platform::read_whole_file(path, bytes))
    throw std::runtime_error(path + ": " + error->describe());
  return bytes;
}

/// A bash script that runs `prelude` and then hands over to the stand-in tool, so a fake
/// misbehaves only where its prelude says so.
std::string tool_script(const std::string& prelude) {
  return "#!/bin/bash\n" + prelude + "\nexec '" + std::string(golden_e2e_paths::stand_in_zix) + "' \"$@\"\n";
}

/// What a run of the suite reported.
struct SuiteRun {
  e2e::ProgramRun run;
  // A case without a result line has no entry here, which expect_only_failures shows as "<not
  // reported>".
  std::map<std::string, std::string> results;    ///< short case name -> "ok" or "FAILED"
  std::map<std::string, std::string> failures;   ///< short case name -> failure message
  std::map<std::string, std::string> locations;  ///< short case name -> "file:line:col"
};

// A failing case's captured output is its failure report:
//   "\nthread '<name>' (<tid>) panicked at <location>:\n<message>\n" [+ the backtrace note line]
// and the results section follows it with one more line feed.
void parse_failure_block(const std::string& name, std::string block, SuiteRun& into) {
  // The assertions return from this function at the first mismatch and leave the case without an
  // entry in failures. The count check in expect_only_failures then fails as well, so a block in
  // an unknown format cannot go unnoticed.
  const std::string intro = "\nthread 'golden_" + name + "' (";
  ASSERT_EQ(block.rfind(intro, 0), 0u) << block;
  const std::size_t at = block.find(") panicked at ");
  ASSERT_NE(at, std::string::npos) << block;
  const std::size_t location_end = block.find(":\n", at);
  ASSERT_NE(location_end, std::string::npos) << block;
  // 14 is the length of ") panicked at ". From ") panicked at tests/golden_zix.cpp:40:5:" the
  // stored text is "tests/golden_zix.cpp:40:5", without the closing colon. The location is stored
  // before the message, so a case that has a failure entry also has a location.
  into.locations[name] = block.substr(at + 14, location_end - at - 14);
  std::string message = block.substr(location_end + 2);
  // Two line feeds close the block: one ends the report and one belongs to the section around it.
  // Only the latter goes here, since a message may end in a line feed of its own that has to
  // survive.
  ASSERT_TRUE(message.ends_with("\n\n")) << block;
  message.resize(message.size() - 1);
  const std::size_t note = message.rfind("\nnote: run with `");
  // The note is cut only when it is the last line, that is when the next line feed after it is the
  // final character. Keeping note + 1 characters leaves the line feed that ended the message, so
  // both forms look alike from here on.
  if (note != std::string::npos && message.find('\n', note + 1) == message.size() - 1)
    message.resize(note + 1);
  ASSERT_TRUE(message.ends_with("\n")) << block;
  // Exactly one line feed is removed. Tool output quoted at the end of a message brings its own,
  // so "got: nobody here\n\n" becomes "got: nobody here\n", as the expected texts have it.
  message.pop_back();
  into.failures[name] = message;
}

SuiteRun parse_report(e2e::ProgramRun run) {
  SuiteRun parsed;
  // This refers into run, so run may be moved into the result only after the last use of out.
  const std::string& out = run.out;
  for (const char* name : all_cases) {
    // The line feed in front and the " ... " behind make the match a whole name: "deliver" does
    // not find the line of deliver_no_target.
    const std::string line = "\ntest golden_" + std::string(name) + " ... ";
    const std::size_t at = out.find(line);
    if (at == std::string::npos) continue;
    // The search for the line's end starts at at + 1 because the match itself begins with a line
    // feed. What remains is the text after " ... ", such as "ok".
    parsed.results[name] = out.substr(at + line.size(), out.find('\n', at + 1) - at - line.size());
  }
  for (std::size_t at = out.find("\n---- golden_"); at != std::string::npos;) {
    // 13 is the length of "\n---- golden_", so the name starts behind the prefix and matches the
    // keys used in results. The 13 added to name_end below is the length of " stdout ----\n".
    const std::size_t name_at = at + 13;
    const std::size_t name_end = out.find(" stdout ----\n", name_at);
    const std::string name = out.substr(name_at, name_end - name_at);
    const std::size_t block_at = name_end + 13;
    std::size_t next = out.find("\n---- golden_", block_at);
    // Searching from block_at passes over any such heading in front of the block and finds the one
    // that closes the blocks.
    const std::size_t section_end = out.find("\nfailures:\n", block_at);
    // The block is the last when no other header follows, or when the closing heading comes before
    // it.
    const bool last = next == std::string::npos || section_end < next;
    if (last) next = section_end;
    // A block ends with its own line feed; the last one is followed by the section's.
    parse_failure_block(name, out.substr(block_at, next + (last ? 0 : 1) - block_at), parsed);
    // next was set to section_end only for the last block, so equality ends the loop. It also ends
    // when neither marker was found, as both are then npos.
    at = next == section_end ? std::string::npos : next;
  }
  parsed.run = std::move(run);
  return parsed;
}

/// Runs a build of the suite with a fresh TMPDIR and the given variables; checks that no
/// sandbox home is left behind.
SuiteRun run_suite(const char* suite, std::map<std::string, std::optional<std::string>> env = {},
                   const std::string& working_directory = {}) {
  const platform::TempDir tmp = temp_dir();
  e2e::ProgramOptions options;
  options.env = std::move(env);
  // Set after the caller's variables are taken over, so a TMPDIR among them cannot replace the
  // directory that is checked below.
  options.env["TMPDIR"] = tmp.path();
  options.working_directory = working_directory;
  SuiteRun parsed = parse_report(e2e::run_program(suite, {}, options));
  // The check has to come after the suite has ended and before tmp goes out of scope. It applies
  // to failing runs too, so a case must clean up its sandbox even when a check stops it halfway.
  EXPECT_TRUE(fs::is_empty(tmp.path())) << "a sandbox home was left in " << tmp.path();
  return parsed;
}

/// Every case passed but those in `failed`, and the summary and exit status agree.
void expect_only_failures(const SuiteRun& suite, const std::set<std::string>& failed) {
  // A case missing from the report compares as "<not reported>", which equals neither expected
  // word, so it fails whether or not it was meant to pass.
  for (const char* name : all_cases)
    EXPECT_EQ(suite.results.count(name) ? suite.results.at(name) : "<not reported>",
              failed.count(name) ? "FAILED" : "ok")
        << name << "\n"
        << suite.run.out;
  // This catches a case that is marked FAILED but has no readable failure block, and a block for a
  // case that should have passed.
  EXPECT_EQ(suite.failures.size(), failed.size()) << suite.run.out;
  // With one expected failure this gives 8, and the summary must read "FAILED. 8 passed; 1
  // failed". Because the report has to end with it, nothing may be printed after the summary.
  const std::size_t passed = 9 - failed.size();
  const std::string summary = "\ntest result: " + std::string(failed.empty() ? "ok" : "FAILED") + ". " +
                              std::to_string(passed) + " passed; " + std::to_string(failed.size()) +
                              " failed; 0 ignored; 0 measured; 0 filtered out; finished in <time>s\n\n";
  EXPECT_TRUE(e2e::normalize_report(suite.run.out).ends_with(summary)) << suite.run.out;
  EXPECT_EQ(suite.run.exit_status, failed.empty() ? 0 : 101);
}

// The location of a check is its call in the suite's source.
void expect_location_in_suite(const SuiteRun& suite, const std::string& name, const std::string& call) {
  const std::string source = read_file(std::string(golden_e2e_paths::project) + "/tests/golden_zix.cpp");
  // The first occurrence counts, so the call text must be long enough not to match an earlier
  // place in the source.
  const std::size_t at = source.find(call);
  ASSERT_NE(at, std::string::npos) << call;
  // Counting the line feeds before the match and adding one gives the line number: a call in the
  // first line has none before it and yields 1.
  const std::string line =
      std::to_string(std::count(source.begin(), source.begin() + static_cast<long>(at), '\n') + 1);
  EXPECT_EQ(suite.locations.at(name).rfind("tests/golden_zix.cpp:" + line + ":", 0), 0u)
      << suite.locations.at(name) << " is not line " << line << " of the suite";
}

TEST(GoldenSuite, PassesAgainstTheStandInTool) {
  const SuiteRun suite = run_suite(golden_e2e_paths::suite);
  expect_only_failures(suite, {});
  EXPECT_TRUE(suite.run.out.starts_with("\nrunning 9 tests\n")) << suite.run.out;
  // Nothing may reach standard error, since failure reports and captured output belong in the
  // report on standard output.
  EXPECT_EQ(suite.run.err, "");
}

TEST(GoldenSuite, PassesWithZixBinaryNamingTheStandIn) {
  const SuiteRun suite = run_suite(golden_e2e_paths::suite, {{"ZIX_BINARY", golden_e2e_paths::stand_in_zix}});
  expect_only_failures(suite, {});
}

TEST(GoldenSuite, PassesOnOneThreadInRegistryOrder) {
  // With one thread the result lines come in the order in which the cases are registered, so the
  // start of the report can be compared as one text.
  const SuiteRun suite = run_suite(golden_e2e_paths::suite, {{"GOLDEN_THREADS", "1"}});
  expect_only_failures(suite, {});
  std::string expected = "\nrunning 9 tests\n";
  for (const char* name : all_cases) expected += "test golden_" + std::string(name) + " ... ok\n";
  EXPECT_TRUE(suite.run.out.starts_with(expected)) << suite.run.out;
}

TEST(GoldenSuite, ListsItsNineCasesAndFiltersThemByName) {
  std::string all;
  for (const char* name : all_cases) all += "golden_" + std::string(name) + ": test\n";
  // The plain filter matches part of a name and so also selects golden_deliver_no_target, while
  // --exact leaves one case. That last listing also covers the singular "1 test".
  const struct {
    std::vector<std::string> args;
    std::string out;
  } listings[] = {
      {{"--list"}, all + "\n9 tests, 0 benchmarks\n"},
      {{"--list", "golden_deliver"},
       "golden_deliver: test\ngolden_deliver_no_target: test\n\n2 tests, 0 benchmarks\n"},
      {{"--list", "--exact", "golden_deliver"}, "golden_deliver: test\n\n1 test, 0 benchmarks\n"},
  };
  for (const auto& listing : listings) {
    const e2e::ProgramRun run = e2e::run_program(golden_e2e_paths::suite, listing.args);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, listing.out);
  }
}

// The stand-in keeps real listener state under VDQ_HOME.
TEST(StandInZix, KeepsListenersAcrossCalls) {
  const platform::TempDir home = temp_dir();
  // Options are built afresh for each call but always name the same home, so listeners pass from
  // step to step only through the files there.
  const auto zix = [&](std::vector<std::string> args, const std::string& input = {}) {
    e2e::ProgramOptions options;
    options.env = {{"HOME", home.path()}, {"VDQ_HOME", home.path() + "/.vdq"}};
    options.stdin_text = input;
    return e2e::run_program(golden_e2e_paths::stand_in_zix, args, options);
  };
  // Each expectation depends on the steps before it. For example, "list" prints a and b after the
  // two setups, only b once a is stopped, and with --all also "a (offline)", until cleanup-session
  // removes the stopped ones.
  const struct Step {
    std::vector<std::string> args;
    std::string input;
    int exit_status;
    std::string out;
    std::string err;
  } steps[] = {
      {{"list"}, "", 0, "", "No online listeners. Pass --all to include offline.\n"},
      {{"deliver", "a", "me"}, "early\n", 1, "", "NO_PERCH:a\n"},
      {{"setup", "a"}, "", 0, "", "READY:a\n"},
      {{"setup", "b"}, "", 0, "", "READY:b\n"},
      {{"deliver", "a", "me"}, "hello world\nsecond line\n", 0, "", "SENT:a\n"},
      {{"list"}, "", 0, "a\nb\n", ""},
      {{"stop", "a"}, "", 0, "", "STOPPED:a\n"},
      {{"deliver", "a", "me"}, "late\n", 1, "", "NO_PERCH:a\n"},
      {{"list"}, "", 0, "b\n", ""},
      {{"list", "--all"}, "", 0, "a (offline)\nb\n", ""},
      {{"session-resume"}, "", 0, "", "READY:a\n"},
      {{"stop", "--all"}, "", 0, "", "STOPPED:a\nSTOPPED:b\nstopped 2 listeners\n"},
      {{"cleanup-session"}, "", 0, "", "cleaned up 2 offline listeners\n"},
      {{"list", "--all"}, "", 0, "", "No listeners.\n"},
  };
  for (const Step& step : steps) {
    // The joined command labels a failing step in the test output; it ends in a blank, which the
    // comparison further down includes.
    std::string command;
    for (const auto& arg : step.args) command += arg + " ";
    SCOPED_TRACE(command);
    const e2e::ProgramRun run = zix(step.args, step.input);
    EXPECT_EQ(run.exit_status, step.exit_status);
    EXPECT_EQ(run.out, step.out);
    EXPECT_EQ(run.err, step.err);
    // The deliver calls that exit 1 share this command text, so the status picks out the one that
    // stored a message. "second line" was sent as well and must not appear in the inbox.
    if (command == "deliver a me " && step.exit_status == 0) {
      EXPECT_EQ(read_file(home.path() + "/.vdq/zixery/a/inbox"), "me: hello world\n");
    }
  }
}

TEST(StandInZix, RejectsWhatItDoesNotKnowWithUsage) {
  const platform::TempDir home = temp_dir();
  e2e::ProgramOptions options;
  options.env = {{"HOME", home.path()}, {"VDQ_HOME", home.path() + "/.vdq"}};
  // Too few and too many arguments are treated like an unknown command: status 2 and the usage
  // text on standard error.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"foobar"}, {"setup"}, {"stop", "a", "b"}}) {
    const e2e::ProgramRun run = e2e::run_program(golden_e2e_paths::stand_in_zix, args, options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find("\nUsage: zix <command> [arguments]\n"), std::string::npos) << run.err;
  }
  EXPECT_NE(e2e::run_program(golden_e2e_paths::stand_in_zix, {"foobar"}, options)
                .err.find("unknown command 'foobar'"),
            std::string::npos);
}

// One misbehaviour of the tool in the direct runs, and the failure it must produce.
struct Misbehaviour {
  const char* what;
  const char* prelude;  ///< bash run before handing over to the stand-in
  // A key of all_cases. Every other case must still pass with the same tool, so the prelude may
  // touch only the calls of this one.
  const char* failing_case;
  // Compared in full, including the line feed with which quoted tool output ends.
  std::string message;
  // Looked up as plain text in the suite's source, so it has to follow that source when a check is
  // rewritten.
  const char* check_call;  ///< the call in the suite whose location the failure carries
};

const Misbehaviour misbehaviours[] = {
    {"exit code differs", R"([ "$1 $2" = "setup testid" ] && { echo READY:testid >&2; exit 3; })", "setup",
     "assertion `left == right` failed: exit code mismatch for setup\n  left: 3\n right: 0",
     "check_exit_code(\"setup\""},
    {"killed by a signal", R"([ "$1 $2" = "setup testid" ] && kill -KILL $$)", "setup",
     "assertion `left == right` failed: exit code mismatch for setup\n  left: -1\n right: 0",
     "check_exit_code(\"setup\""},
    {"output with CRLF",
     R"([ "$1" = list ] && { printf 'a\r\n'; echo 'No online listeners. Pass --all to include offline.' >&2; exit 0; })",
     "list_empty", "assertion `left == right` failed\n  left: [97, 13, 10]\n right: []",
     "check_output(\"list_empty\""},
    {"list without the hint", R"([ "$1" = list ] && { echo 'nobody here' >&2; exit 0; })", "list_empty",
     "list_empty stderr should contain the LIST-05 hint, got: nobody here\n", "\"No online listeners."},
    {"usage without the command", R"([ "$1" = foobar ] && { echo 'Usage: zix <command>' >&2; exit 2; })",
     "unknown_cmd", "unknown_cmd stderr should mention 'foobar', got: Usage: zix <command>\n",
     "\"foobar\", \"unknown_cmd"},
    {"command without usage", R"([ "$1" = foobar ] && { echo "zix: what is 'foobar'?" >&2; exit 2; })",
     "unknown_cmd", "unknown_cmd stderr should contain 'Usage:', got: zix: what is 'foobar'?\n",
     "\"Usage:\", \"unknown_cmd"},
    {"stop without its token",
     R"([ "$1 $2" = "stop nosuchid" ] && { echo 'stopped: nosuchid' >&2; exit 0; })", "stop_nonexistent",
     "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: stopped: nosuchid\n",
     "\"STOPPED:nosuchid\","},
    {"token in other letter case", R"([ "$1 $2" = "setup testid" ] && { echo ready:testid >&2; exit 0; })",
     "setup", "setup stderr should contain 'READY:testid', got: ready:testid\n", "\"READY:testid\", \"setup"},
    {"token with a blank", R"([ "$1 $2" = "setup testid" ] && { echo 'READY: testid' >&2; exit 0; })",
     "setup", "setup stderr should contain 'READY:testid', got: READY: testid\n",
     "\"READY:testid\", \"setup"},
    {"token split by invalid UTF-8",
     R"([ "$1 $2" = "setup testid" ] && { printf 'READY:\xfftestid\xe2\x82\n' >&2; exit 0; })", "setup",
     "setup stderr should contain 'READY:testid', got: READY:\uFFFDtestid\uFFFD\n",
     "\"READY:testid\", \"setup"},
    {"no ready marker", R"([ "$1 $2" = "setup testid" ] && { echo READY:testid >&2; exit 0; })", "setup",
     "assertion failed: platform::path_exists(home.join(\".vdq/zixery/testid/ready\"))", "GOLDEN_ASSERT("},
};

TEST(GoldenSuite, EachMisbehaviourFailsItsCaseWithTheExactText) {
  const platform::TempDir tools = temp_dir();
  for (const Misbehaviour& m : misbehaviours) {
    SCOPED_TRACE(m.what);
    // The same path is rewritten for every row, so each round must finish its run before the next
    // script is written.
    const std::string tool = tools.path() + "/zix";
    write_file(tool, tool_script(m.prelude), 0755);
    const SuiteRun suite = run_suite(golden_e2e_paths::suite, {{"ZIX_BINARY", tool}});
    expect_only_failures(suite, {m.failing_case});
    // Stops here if the message is missing, because at() below would throw and hide the report.
    ASSERT_EQ(suite.failures.count(m.failing_case), 1u) << suite.run.out;
    EXPECT_EQ(suite.failures.at(m.failing_case), m.message);
    expect_location_in_suite(suite, m.failing_case, m.check_call);
  }
}

TEST(GoldenSuite, AReadyMarkerThatIsADirectoryCounts) {
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(
      tool,
      tool_script(
          R"([ "$1 $2" = "setup testid" ] && { mkdir -p "$VDQ_HOME/zixery/$2/ready"; echo "READY:$2" >&2; exit 0; })"),
      0755);
  expect_only_failures(run_suite(golden_e2e_paths::suite, {{"ZIX_BINARY", tool}}), {});
}

// The direct runs fail to start; the piped run of deliver_no_target still starts the default
// build through bash and passes.
void expect_start_failures(const SuiteRun& suite, const std::string& error) {
  expect_only_failures(suite, {"cleanup_session_empty", "deliver", "list_empty", "session_resume_empty",
                               "setup", "stop_all", "stop_nonexistent", "unknown_cmd"});
  // deliver names its setup call, since that direct run comes before its piped one and is the
  // first to fail. deliver_no_target is absent because it is expected to pass.
  const std::map<std::string, std::string> run_messages{
      {"cleanup_session_empty", "failed to run zix.sh cleanup-session"},
      {"deliver", "setup recvr failed"},
      {"list_empty", "failed to run zix.sh list"},
      {"session_resume_empty", "failed to run zix.sh session-resume"},
      {"setup", "failed to run zix.sh setup testid"},
      {"stop_all", "failed to run zix.sh stop --all"},
      {"stop_nonexistent", "failed to run zix.sh stop nosuchid"},
      {"unknown_cmd", "failed to run zix.sh foobar"}};
  for (const auto& [name, run_message] : run_messages)
    EXPECT_EQ(suite.failures.count(name) ? suite.failures.at(name) : "", run_message + ": " + error) << name;
}

TEST(GoldenSuite, AToolThatCannotStartFailsEveryDirectRun) {
  const platform::TempDir tools = temp_dir();
  expect_start_failures(run_suite(golden_e2e_paths::suite, {{"ZIX_BINARY", tools.path() + "/missing"}}),
                        not_found);
  expect_start_failures(run_suite(golden_e2e_paths::suite, {{"ZIX_BINARY", ""}}), not_found);
  // The file exists and holds a working script, but without an execute bit the system refuses to
  // start it, which gives error 13 instead of 2.
  write_file(tools.path() + "/not-executable", tool_script(""), 0644);
  expect_start_failures(
      run_suite(golden_e2e_paths::suite, {{"ZIX_BINARY", tools.path() + "/not-executable"}}),
      "PermissionDenied (os error 13): Permission denied");
}

TEST(GoldenSuite, AZixBinaryThatIsNotUnicodeSelectsTheDefaultBuild) {
  // The byte 0xff cannot occur in UTF-8. Had the value been used as a path, the direct runs would
  // have failed with the not-found text, so a full pass shows that it was ignored.
  expect_only_failures(run_suite(golden_e2e_paths::suite, {{"ZIX_BINARY", "/nowhere/\xff/zix"}}), {});
}

// The suite built against the fixture project directory.
class RelocatedSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is fixed when the suite is built, so a tree left by an interrupted run is cleared
    // first; copy_file would fail on files that already exist. For the same reason two tests of
    // this class must not run at the same time.
    fs::remove_all(root_);
    fs::create_directories(golden_dir_);
    fs::create_directories(root_ + "/target/debug");
    // Starting from a copy of the real golden files lets a test spoil just the ones it is about,
    // without touching the project's own.
    for (const auto& entry :
         fs::directory_iterator(std::string(golden_e2e_paths::project) + "/tests/golden/zix"))
      fs::copy_file(entry.path(), golden_dir_ + "/" + entry.path().filename().string());
    fs::copy_file(golden_e2e_paths::stand_in_zix, default_tool_);
  }
  void TearDown() override { fs::remove_all(root_); }

  /// Replaces the default build with a script.
  void set_default_tool(const std::string& prelude) {
    fs::remove(default_tool_);
    write_file(default_tool_, tool_script(prelude), 0755);
  }
  SuiteRun run(std::map<std::string, std::optional<std::string>> env = {}) {
    // Tools write their log here and not under TMPDIR, which has to be empty when the run ends.
    env["GOLDEN_E2E_LOG"] = log_dir_.path();
    return run_suite(golden_e2e_paths::relocated_suite, std::move(env), working_dir_.path());
  }
  std::string log() {
    const std::string path = log_dir_.path() + "/calls";
    // No call logged means no file yet, and the empty string lets a search in it simply find
    // nothing.
    return platform::path_exists(path) ? read_file(path) : "";
  }

  // Members are initialised in the order of declaration, so root_ must stay ahead of the two paths
  // built from it.
  const std::string root_ = golden_e2e_paths::relocated_project;
  const std::string golden_dir_ = root_ + "/tests/golden/zix";
  const std::string default_tool_ = root_ + "/target/debug/zix.exe";
  const platform::TempDir log_dir_ = temp_dir();
  const platform::TempDir working_dir_ = temp_dir();
};

// Logs each call and what the piped runs received, then behaves like the stand-in.
constexpr const char* logging_prelude = R"(
if [ "$1" = deliver ]; then
  IFS= read -r line
  echo "$* <$line>" >> "$GOLDEN_E2E_LOG/calls"
  exec "$0" deliver-line "$2" "$3" <<< "$line"
fi
if [ "$1" = deliver-line ]; then set -- deliver "$2" "$3"; else echo "$*" >> "$GOLDEN_E2E_LOG/calls"; fi
)";

TEST_F(RelocatedSuite, AProjectDirectoryWithShellSyntaxIsNeitherSplitNorRun) {
  // For deliver the script reads one line of input, logs it in angle brackets and starts itself
  // again as deliver-line with that line fed back in, because read has used up the original input.
  // The second pass restores the name deliver and does not log, so each call appears once.
  set_default_tool(logging_prelude);
  const SuiteRun suite = run();
  expect_only_failures(suite, {});
  // The working directory is a fresh one, so a file of this name could only come from the run, as
  // a sign that part of the project path was executed as a command.
  EXPECT_FALSE(platform::path_exists(working_dir_.path() + "/INJECTED"));
  const std::string calls = log();
  EXPECT_NE(calls.find("deliver recvr senderid <hello world>\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("deliver nosuchid fromid <msg>\n"), std::string::npos) << calls;
  // The clean-up run of deliver follows its judged run (other cases' calls may come between).
  const std::size_t judged = calls.find("deliver recvr senderid <hello world>\n");
  // The leading line feed ties the match to the start of a logged call. Both results are tested
  // against npos below because npos is the largest value and would otherwise count as a clean-up
  // that came later.
  const std::size_t clean_up = calls.find("\nstop recvr\n");
  EXPECT_TRUE(judged != std::string::npos && clean_up != std::string::npos && judged < clean_up) << calls;
}

TEST_F(RelocatedSuite, TheSettingsFileIsValidJsonNamingTheDefaultBuild) {
  SKIP_WITHOUT_PROGRAM("python3", "python3");
  const platform::TempDir tools = temp_dir();
  const std::string tool = tools.path() + "/zix";
  write_file(
      tool,
      tool_script(
          R"([ "$1 $2" = "setup testid" ] && cp "$HOME/.claude/settings.json" "$GOLDEN_E2E_LOG/settings.json")"),
      0755);
  expect_only_failures(run({{"ZIX_BINARY", tool}}), {});
  const std::string settings = read_file(log_dir_.path() + "/settings.json");
  // Only quotes and backslashes get a backslash, so a"b becomes a\"b. That is enough as long as
  // the path holds no control characters, which JSON would want escaped too.
  std::string escaped;
  for (const char c : default_tool_) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  // ZIX_BINARY names the script in this run, yet the settings must name the default build, so the
  // variable affects only the direct runs.
  EXPECT_EQ(settings,
            "{\"env\":{\"ZIX\":\"" + escaped + "\",\"LIVE\":\"" + escaped + " live\"},\"hooks\":{}}");
  // An independent JSON reader gets the path back unchanged.
  const e2e::ProgramRun json =
      e2e::run_program("/usr/bin/env", {"python3", "-c",
                                        "import json,sys; d=json.load(open(sys.argv[1])); "
                                        "sys.stdout.write(d['env']['ZIX'] + '|' + d['env']['LIVE'])",
                                        log_dir_.path() + "/settings.json"});
  EXPECT_EQ(json.out, default_tool_ + "|" + default_tool_ + " live") << json.err;
}

TEST_F(RelocatedSuite, PipedRunsAreJudgedByTheirTokens) {
  // deliver succeeds for recvr, fails for anyone else, and never says the expected words.
  set_default_tool(logging_prelude + std::string(R"(
[ "$1" = deliver ] && { echo nope >&2; [ "$2" = recvr ]; exit $?; })"));
  // The added line runs in the second pass, after deliver-line has become deliver again. It exits
  // 0 for recvr and 1 for others, just what the two golden files ask for, so the missing token is
  // the only thing left to fail.
  const SuiteRun suite = run();
  expect_only_failures(suite, {"deliver", "deliver_no_target"});
  EXPECT_EQ(suite.failures.at("deliver"), "deliver stderr should contain 'SENT:recvr', got: nope\n");
  EXPECT_EQ(suite.failures.at("deliver_no_target"),
            "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: nope\n");
  // A failed check leaves out deliver's clean-up run.
  const std::string calls = log();
  // The logged setup shows that the case got as far as its deliver run, so the missing stop is due
  // to the failed check and not to an earlier end.
  EXPECT_NE(calls.find("setup recvr\n"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("stop recvr"), std::string::npos) << calls;
}

TEST_F(RelocatedSuite, AMissingDefaultBuildFailsThePipedRunsOnBashsExitCode) {
  fs::remove(default_tool_);
  const SuiteRun suite = run({{"ZIX_BINARY", golden_e2e_paths::stand_in_zix}});
  expect_only_failures(suite, {"deliver", "deliver_no_target"});
  EXPECT_EQ(suite.failures.at("deliver"),
            "assertion `left == right` failed: exit code mismatch for deliver\n  left: 127\n right: 0");
  EXPECT_EQ(
      suite.failures.at("deliver_no_target"),
      "assertion `left == right` failed: exit code mismatch for deliver_no_target\n  left: 127\n right: 1");
}

TEST_F(RelocatedSuite, AMissingGoldenDirectoryFailsEveryCaseAfterItsRun) {
  set_default_tool(logging_prelude);
  fs::remove_all(golden_dir_);
  const SuiteRun suite = run();
  std::set<std::string> every(std::begin(all_cases), std::end(all_cases));
  expect_only_failures(suite, every);
  // Each message names the .exitcode file, which shows that it is the first golden file a case
  // reads.
  for (const char* name : all_cases)
    EXPECT_EQ(suite.failures.at(name), "Failed to read " + golden_dir_ + "/" + name +
                                           ".exitcode: No such file or directory (os error 2)");
  // Each tool run happened before its golden file was looked for.
  EXPECT_NE(log().find("setup testid\n"), std::string::npos);
}

TEST_F(RelocatedSuite, EachBadExitCodeFileFailsWithItsReason) {
  // Each case reads its own file, so one run covers all of these. "1.0" fails at the dot and "
  // \r\n" is empty once trimmed. 2147483648 is one above the largest 32-bit signed value and
  // -2147483649 one below the smallest. "0\xff" is refused as text before it is parsed, while "-1"
  // is a valid number that just differs from the real status 0.
  write_file(golden_dir_ + "/setup.exitcode", "1.0\n");
  write_file(golden_dir_ + "/list_empty.exitcode", " \r\n");
  write_file(golden_dir_ + "/stop_all.exitcode", "2147483648\n");
  write_file(golden_dir_ + "/unknown_cmd.exitcode", "-2147483649");
  write_file(golden_dir_ + "/cleanup_session_empty.exitcode", "0\xff\n");
  write_file(golden_dir_ + "/session_resume_empty.exitcode", "-1\n");
  // Accepted forms of the same values.
  write_file(golden_dir_ + "/deliver.exitcode", "0\r\n");
  // Surrounding blanks and a plus sign are allowed, so this still means 0 and stop_nonexistent
  // must pass.
  write_file(golden_dir_ + "/stop_nonexistent.exitcode", " +0 ");
  // This output is wrong as well, but the expected failure below is about the exit code, which
  // shows that the code is checked before the output.
  write_file(golden_dir_ + "/list_empty.stdout", "x\r\n");
  const SuiteRun suite = run();
  expect_only_failures(suite, {"setup", "list_empty", "stop_all", "unknown_cmd", "cleanup_session_empty",
                               "session_resume_empty"});
  EXPECT_EQ(suite.failures.at("setup"), "unexpected error result: integer parse error (kind: invalid digit)");
  EXPECT_EQ(suite.failures.at("list_empty"), "unexpected error result: integer parse error (kind: empty)");
  EXPECT_EQ(suite.failures.at("stop_all"),
            "unexpected error result: integer parse error (kind: positive overflow)");
  EXPECT_EQ(suite.failures.at("unknown_cmd"),
            "unexpected error result: integer parse error (kind: negative overflow)");
  EXPECT_EQ(suite.failures.at("cleanup_session_empty"),
            "Failed to read " + golden_dir_ +
                "/cleanup_session_empty.exitcode: stream did not contain valid UTF-8");
  EXPECT_EQ(
      suite.failures.at("session_resume_empty"),
      "assertion `left == right` failed: exit code mismatch for session_resume_empty\n  left: 0\n right: -1");
}

TEST_F(RelocatedSuite, OutputIsComparedWithoutNormalisingLineEnds) {
  // The expected bytes must come back as 120, 13, 10, with the carriage return intact; if line
  // ends were normalised, the report would show 120, 10.
  write_file(golden_dir_ + "/list_empty.stdout", "x\r\n");
  const SuiteRun suite = run();
  expect_only_failures(suite, {"list_empty"});
  EXPECT_EQ(suite.failures.at("list_empty"),
            "assertion `left == right` failed\n  left: []\n right: [120, 13, 10]");
}

}  // namespace
