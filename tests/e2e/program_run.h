#pragma once

// Runs a built executable as a user would, for the end-to-end tests.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ProgramRun {
  int exit_status = -1;  ///< the exit code, or -1 when a signal ended the program
  int signal = 0;        ///< the signal that ended it, if any
  std::string out;       ///< standard output, as bytes
  std::string err;       ///< standard error, as bytes
};

struct ProgramOptions {
  /// Variables set (value) or removed (nullopt) on top of a cleaned copy of this environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string working_directory;  ///< empty: the test's own
  std::string stdin_text;
};

/// Variables that would make a developer's shell change the bytes a test expects; every run
/// removes them from the program's environment.
const std::vector<std::string>& cleaned_variables();

/// Runs `program` with `args` to completion. The environment is this process's, less the
/// variables that change the runner's behaviour or colour (so that a developer's shell does
/// not leak into the expected bytes), plus `options.env`.
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const ProgramOptions& options = {});

/// Replaces what truly varies between runs so whole outputs can be compared:
/// "finished in 1.23s" -> "finished in <time>s", " <0.123s>" -> " <<time>s>",
/// and "(1234) panicked at" thread ids -> "(<tid>) panicked at". Built by clang, failure
/// columns become "<col>" too; compare normalised actual with normalised expected text.
std::string normalize_report(std::string text);

/// Reads a whole file as bytes; fails the calling test when it cannot.
std::string read_file(const std::string& path);

}  // namespace e2e
