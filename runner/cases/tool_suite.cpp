#include "runner/cases/tool_suite.h"

#include <utility>

#include "runner/cases/data_case.h"
#include "runner/cases/paths.h"
#include "runner/cases/run_folder.h"
#include "runner/cases/tool_timeout.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/proposal_place.h"
#include "runner/run/failure.h"
#include "runner/run/register.h"
#include "runner/run/runner_main.h"

namespace runner::cases {
namespace {

ToolSuite& current() {
  static ToolSuite suite = [] {
    ToolSuite defaults;
    defaults.project_dir = [] { return runner::golden::golden_suite().project_dir; };
    defaults.golden_dir = [] { return runner::golden::golden_suite().golden_dir; };
    defaults.tool_path = [](runner::SourceLocation where) -> std::string {
      runner::fail("the suite names no tool to run", where);
    };
    defaults.prepare_run = [](Command&, const SandboxHome&, const std::string&) {};
    defaults.prepare_home = [](const SandboxHome&, runner::SourceLocation) {};
    defaults.name = [] {
      const auto place = runner::golden::declared_proposal_place();
      return place ? place->suite : std::string("cases");
    };
    return defaults;
  }();
  return suite;
}

}  // namespace

void use_tool_suite(ToolSuite suite) {
  ToolSuite& hooks = current();
  if (suite.project_dir) hooks.project_dir = std::move(suite.project_dir);
  if (suite.golden_dir) hooks.golden_dir = std::move(suite.golden_dir);
  if (suite.tool_path) hooks.tool_path = std::move(suite.tool_path);
  if (suite.prepare_run) hooks.prepare_run = std::move(suite.prepare_run);
  if (suite.prepare_home) hooks.prepare_home = std::move(suite.prepare_home);
  if (suite.name) hooks.name = std::move(suite.name);
}

const ToolSuite& tool_suite() { return current(); }

std::string golden_dir() { return current().golden_dir(); }

int run_tool_suite(const std::string& project_dir, const std::string& cases_dir, const std::string& prefix, int argc,
                   char** argv, runner::SourceLocation where) {
  // The runner names the golden files written and those no case used after the report.
  runner::golden::declare_golden_suite(project_dir, cases_dir);
  // Proposals name the golden files relative to the tool's project, which is not the build's
  // source tree when the suite is built against another project directory.
  if (const auto place = runner::golden::declared_proposal_place())
    runner::golden::declare_proposal_place(project_dir, place->default_pending_dir, place->suite);
  // The cases written as files beside the golden files, read afresh on every run.
  runner::register_cases(data_case_rows(cases_dir, prefix));
  runner::RunnerTuning tuning;
  // Read once for the whole run, so that a malformed value stops the run before any case.
  tuning.before_run = [where] {
    configure_tool_timeout(where);
    sweep_dead_runs();
  };
  tuning.after_report = [](const runner::RunnerConfig& config, const runner::RunEnd&) { finish_run_folder(config); };
  runner::runner_main(runner::registered_cases(), argc, argv, tuning);
  return 0;
}

int run_cli_suite(const std::string& project_dir, const std::string& cases_dir, const std::string& tool_path,
                  const std::string& prefix, int argc, char** argv, runner::SourceLocation where) {
  ToolSuite suite;
  suite.tool_path = [tool_path](runner::SourceLocation) { return tool_path; };
  use_tool_suite(std::move(suite));
  return run_tool_suite(project_dir, cases_dir, prefix, argc, argv, where);
}

}  // namespace runner::cases
