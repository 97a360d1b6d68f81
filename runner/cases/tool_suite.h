#pragma once

// What a suite of one command-line tool's cases adds to every case: the tool, the variables of
// each run and what a fresh home holds. Cases written as data and C++ cases share it.

#include <functional>
#include <string>

#include "runner/cases/command.h"
#include "runner/cases/sandbox_home.h"
#include "runner/run/source_location.h"

namespace runner::cases {

struct ToolSuite {
  /// The project's folder, which failures name files relative to, and the folder of the suite's
  /// golden files; by default the declared golden suite's.
  std::function<std::string()> project_dir;
  std::function<std::string()> golden_dir;
  /// The tool every run starts. A suite that names none fails the run that needs one.
  std::function<std::string(runner::SourceLocation)> tool_path;
  /// What every run gets beyond HOME, USERPROFILE and the time limit: the suite's own
  /// variables and placeholders.
  std::function<void(Command&, const SandboxHome&, const std::string& tool_path)> prepare_run;
  /// What a fresh sandbox home holds before the case starts.
  std::function<void(const SandboxHome&, runner::SourceLocation)> prepare_home;
  /// The suite's name, which the folder of its sandbox homes in the temporary directory starts
  /// with (run_folder.h); by default the name its build declared (its CMake target), else
  /// "cases".
  std::function<std::string()> name;
};

/// Makes `suite` the one of every later case; parts left empty keep their defaults. Call before
/// any case starts.
void use_tool_suite(ToolSuite suite);

/// The suite's hooks, each set (a default where the suite gave none).
const ToolSuite& tool_suite();

/// Runs the suite: its golden files and data cases (`<stem>.case.toml`, named `prefix` + stem)
/// in `cases_dir`, every case registered so far with them, the tool's time limit and the run
/// folder of its sandbox homes. Returns 0 when everything passed; otherwise ends the process
/// itself (runner::runner_main). A malformed time limit fails at `where`, before any case.
int run_tool_suite(const std::string& project_dir, const std::string& cases_dir, const std::string& prefix, int argc,
                   char** argv, runner::SourceLocation where = runner::SourceLocation::current());

/// Runs a suite of data cases only, for the tool at `tool_path` (runner_add_cli_suite): every run
/// gets HOME and USERPROFILE, and text golden files take [TOOL] for the tool.
int run_cli_suite(const std::string& project_dir, const std::string& cases_dir, const std::string& tool_path,
                  const std::string& prefix, int argc, char** argv,
                  runner::SourceLocation where = runner::SourceLocation::current());

}  // namespace runner::cases
