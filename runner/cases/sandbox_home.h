#pragma once

#include <string>
#include <string_view>

#include "platform/process_scope.h"
#include "platform/system_error.h"
#include "platform/temp_dir.h"
#include "runner/run/source_location.h"

namespace runner::cases {

/// Stands in for the user's home for one case. When released, every process that the case's
/// runs of the tool started and left running is ended (they are known by the home in their
/// environment), then the home is removed with its contents; a home that cannot be removed is
/// named in the case's output ("warning: could not remove the sandbox home `PATH`: ...") and
/// again after the report (run_folder.h), rather than left behind silently.
class SandboxHome {
 public:
  /// `processes` is the scope of `directory`.
  SandboxHome(platform::TempDir directory, platform::ProcessScope processes)
      : directory_(std::move(directory)), processes_(std::move(processes)) {}
  SandboxHome(SandboxHome&&) noexcept = default;
  SandboxHome& operator=(SandboxHome&&) noexcept = default;
  ~SandboxHome();

  /// Absolute path, native form.
  const std::string& path() const { return directory_.path(); }
  /// The home joined with a relative path.
  std::string join(std::string_view relative) const;
  /// Where every run of the tool in this home belongs.
  const platform::ProcessScope& processes() const { return processes_; }

 private:
  platform::TempDir directory_;
  platform::ProcessScope processes_;
};

/// A home in `directory`, with the process scope of that directory. A failure to make the scope
/// is raised at `where`.
SandboxHome adopt_as_sandbox_home(platform::TempDir directory,
                                  runner::SourceLocation where = runner::SourceLocation::current());

/// A fresh sandbox home in the run's folder (run_folder.h), holding what the suite puts in
/// every home (tool_suite.h). A failure to make it is raised at `where`.
SandboxHome make_sandbox_home(runner::SourceLocation where = runner::SourceLocation::current());

/// The text that begins every failure of a step that yielded an error where none was expected.
inline constexpr std::string_view unexpected_error_text = "unexpected error result";

/// Fails with unexpected_error_text and the error, at `where`.
[[noreturn]] void fail_unexpected(const platform::SystemError& error, runner::SourceLocation where);

}  // namespace runner::cases
