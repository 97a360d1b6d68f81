#pragma once

// What the zix suite adds to the cases of a command-line tool (runner/cases/tool_suite.h): the
// tool from ZIX_BINARY, its five variables with the [ZIX] placeholder, and the host settings
// file in every home. Linking this file makes them the suite's.

#include <string>
#include <string_view>

#include "platform/env.h"
#include "runner/cases/command.h"
#include "runner/cases/sandbox_home.h"
#include "runner/run/source_location.h"

namespace golden {

/// The project's root directory, fixed when the suite is built. Each suite executable links
/// the definition that names its own project directory.
std::string_view project_dir();

/// `<project>/target/debug/zix.exe` in native form.
std::string default_zix_path();

/// The golden directory `<project>/tests/golden/zix`.
std::string zix_golden_dir();

/// The tool path that the value of ZIX_BINARY selects: the path it names when set (even when
/// empty or not valid UTF-8), else the default path. A value that names no path on this
/// platform raises a failure at `where`: the default build is never tested in its place.
std::string tool_path_for(const platform::EnvPath& zix_binary,
                          runner::SourceLocation where = runner::SourceLocation::current());

/// The direct form: the tool named by ZIX_BINARY (else the default), with the five
/// environment variables of the sandbox home and the run's tool_timeout(), if any. The caller
/// appends the arguments.
inline runner::cases::Command zix_command(const runner::cases::SandboxHome& home,
                                          runner::SourceLocation where = runner::SourceLocation::current()) {
  return runner::cases::suite_tool_command(home, where);
}

/// The host settings text for the tool path text `tool_path`.
std::string host_settings_text(std::string_view tool_path);

}  // namespace golden
