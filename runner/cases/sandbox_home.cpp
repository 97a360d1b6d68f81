#include "runner/cases/sandbox_home.h"

#include <iostream>
#include <variant>

#include "platform/files.h"
#include "runner/run/failure.h"
#include "runner/cases/paths.h"
#include "runner/cases/run_folder.h"
#include "runner/cases/tool_suite.h"

namespace runner::cases {

void fail_unexpected(const platform::SystemError& error, runner::SourceLocation where) {
  runner::fail(std::string(unexpected_error_text) + ": " + error.describe(), where);
}

SandboxHome::~SandboxHome() {
  // Nothing the case started may go on writing into the home while it is removed, nor outlive it.
  processes_.close();
  const std::string where = path();
  if (auto error = directory_.remove()) {
    std::cerr << "warning: could not remove the sandbox home `" << where << "`: " << error->describe()
              << '\n';
    // A passing case's output is not shown: the run names it again after its report.
    record_unremoved_home(where, *error);
  }
}

std::string SandboxHome::join(std::string_view relative) const { return join_path(path(), relative); }

SandboxHome adopt_as_sandbox_home(platform::TempDir directory, runner::SourceLocation where) {
  auto scope = platform::ProcessScope::create(directory.path());
  if (auto* error = std::get_if<platform::SystemError>(&scope)) fail_unexpected(*error, where);
  return SandboxHome(std::move(directory), std::get<platform::ProcessScope>(std::move(scope)));
}

SandboxHome make_sandbox_home(runner::SourceLocation where) {
  auto created = platform::TempDir::create_in(run_folder_path(where));
  if (auto* error = std::get_if<platform::SystemError>(&created))
    runner::fail(std::string(unexpected_error_text) + ": cannot make a folder in " + temporary_directory_text() +
                     ": " + error->describe(),
                 where);
  SandboxHome home = adopt_as_sandbox_home(std::get<platform::TempDir>(std::move(created)), where);
  tool_suite().prepare_home(home, where);
  return home;
}

}  // namespace runner::cases
