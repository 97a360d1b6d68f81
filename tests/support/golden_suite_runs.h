#pragma once

// The golden suite run as a user runs it, for the end-to-end tests: against the stand-in tool
// or against misbehaving tools (small bash scripts that hand over to the stand-in), each run
// with its own TMPDIR, which must be empty again afterwards: no sandbox home outlives its case.
// The report is read back per case: its result, its failure message, where it failed and what
// it printed before the failure.

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/golden_cases.h"
#include "tests/support/program_run.h"

namespace e2e {

using Names = std::vector<std::string>;
using Env = std::map<std::string, std::optional<std::string>>;

/// Short names (without "golden_") of every case the suite lists, in registry order.
const Names& all_cases();

/// The nine specified cases, whose failure texts the tests know.
inline const Names specified_cases(specified_golden_cases.begin(), specified_golden_cases.end());

/// How the system says that a file is missing, as the report shows it.
inline constexpr const char* not_found = "NotFound (os error 2): No such file or directory";

void write_file(const std::string& path, const std::string& bytes, mode_t mode = 0644);

/// A bash script that runs `prelude` and then hands over to the stand-in tool, so a fake
/// misbehaves only where its prelude says so.
std::string tool_script(const std::string& prelude);

/// What a run of the suite reported.
struct SuiteRun {
  ProgramRun run;
  std::map<std::string, std::string> results;    ///< short case name -> "ok" or "FAILED"
  std::map<std::string, std::string> failures;   ///< short case name -> failure message
  std::map<std::string, std::string> locations;  ///< short case name -> "file:line:col"
  std::map<std::string, std::string> printed;    ///< short case name -> its output before the report
  /// short case name -> the proposals its block names, one "golden file proposed: <path>" line
  /// each: the closing lines of what it printed, kept out of `printed`
  std::map<std::string, std::string> proposed;
};

/// The entry for a case, or "<none>".
std::string entry(const std::map<std::string, std::string>& by_case, const std::string& name);

/// Runs a build of the suite with a fresh TMPDIR, the given variables and arguments; checks that
/// no sandbox home is left behind. Unless `env` names GOLDEN_PENDING_DIR, proposals go to a
/// scratch folder, never to the build's own.
SuiteRun run_suite(const char* suite, Env env = {}, const std::string& working_directory = {},
                   const Names& args = {});

/// How long a run of the suite may take in the tests that could hang it (a FIFO golden file):
/// `timeout` ends it (exit status 124), so a hang fails the test instead of blocking CTest.
inline constexpr const char* suite_time_limit = "120";

/// run_suite within suite_time_limit.
SuiteRun run_suite_limited(const char* suite, Env env, const std::string& working_directory,
                           const Names& args);

/// Runs only the nine specified cases, whose failure texts the tests know.
SuiteRun run_specified(const char* suite, Env env = {}, const std::string& working_directory = {});

/// The summary line of a run of `selected` cases of the suite, `failed` of them failing.
std::string summary_line(std::size_t selected, std::size_t failed);

/// Every case of `selected` passed but those in `failed`, and the summary and exit status
/// agree; `after` is what follows the summary.
void expect_only_failures(const SuiteRun& suite, const std::set<std::string>& failed,
                          const Names& selected = specified_cases, const std::string& after = "");

/// The location of a check is its call in the suite's source.
void expect_location_in_suite(const SuiteRun& suite, const std::string& name, const std::string& call);

/// The first run of each specified case: its arguments, and the message that names the run when
/// it cannot run to its end.
struct FirstRun {
  std::string args;
  std::string run_message;
};
extern const std::map<std::string, FirstRun> first_runs;

/// The direct runs fail to start; the piped runs start bash, which cannot start the tool either
/// and exits with `bash_code`.
void expect_start_failures(const SuiteRun& suite, const std::string& error, int bash_code);

}  // namespace e2e
