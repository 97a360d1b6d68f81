#include "tests/golden_zix/sandbox_home.h"

#include <iostream>
#include <variant>

#include "platform/files.h"
#include "runner/formatters/json_escape.h"
#include "runner/run/failure.h"
#include "tests/golden_zix/paths.h"
#include "tests/golden_zix/run_folder.h"

namespace golden {
namespace {

[[noreturn]] void fail_unexpected(const platform::SystemError& error, runner::SourceLocation where) {
  runner::fail(std::string(unexpected_error_text) + ": " + error.describe(), where);
}

}  // namespace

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

std::string host_settings_text(std::string_view tool_path) {
  // An ordinary path needs no escaping, so it appears verbatim; escaping keeps the file valid
  // JSON when the project directory holds a quote or a backslash.
  const std::string p = runner::json_escape(tool_path);
  return R"({"env":{"ZIX":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
}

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
  const std::string claude_dir = home.join(".claude");
  // Not create_directories: a home that an early end of the run has just removed must not come
  // back as the parent of `.claude`.
  if (auto error = platform::create_directory(claude_dir)) fail_unexpected(*error, where);
  const std::string settings = host_settings_text(to_forward_slashes(default_zix_path()));
  if (auto error = platform::write_whole_file(join_path(claude_dir, "settings.json"), settings))
    fail_unexpected(*error, where);
  return home;
}

}  // namespace golden
