#include "tests/golden_zix/zix_suite.h"

#include "platform/files.h"
#include "runner/cases/paths.h"
#include "runner/cases/tool_suite.h"
#include "runner/formatters/json_escape.h"
#include "runner/golden/golden_assert.h"
#include "runner/run/failure.h"

namespace golden {

// The suite is built of the engine's parts throughout.
using namespace runner::cases;

namespace {

// HOME, USERPROFILE and VDQ_HOME keep native separators; ZIX and LIVE use forward slashes. They
// keep the path's own bytes, so that they name the tool that runs even when its path is not
// valid UTF-8.
void prepare_zix_run(Command& command, const SandboxHome& home, const std::string& tool_path) {
  // What the tool prints of its own path reads as [ZIX] in golden files.
  runner::golden_path_placeholder("ZIX", tool_path);
  const std::string tool_text = forward_slash_bytes(tool_path);
  command.env("VDQ_HOME", home.join(".vdq"));
  command.env("ZIX", tool_text);
  command.env("LIVE", tool_text + " live");
}

// Every home holds only `.claude/settings.json`, which names the default tool path.
void prepare_zix_home(const SandboxHome& home, runner::SourceLocation where) {
  const std::string claude_dir = home.join(".claude");
  // Not create_directories: a home that an early end of the run has just removed must not come
  // back as the parent of `.claude`.
  if (auto error = platform::create_directory(claude_dir)) fail_unexpected(*error, where);
  const std::string settings = host_settings_text(to_forward_slashes(default_zix_path()));
  if (auto error = platform::write_whole_file(join_path(claude_dir, "settings.json"), settings))
    fail_unexpected(*error, where);
}

const bool zix_suite_used = [] {
  ToolSuite suite;
  suite.project_dir = [] { return std::string(project_dir()); };
  suite.golden_dir = zix_golden_dir;
  suite.tool_path = [](runner::SourceLocation where) { return tool_path_for(platform::read_env_path("ZIX_BINARY"), where); };
  suite.prepare_run = prepare_zix_run;
  suite.prepare_home = prepare_zix_home;
  // One name for every build of the suite, the relocated ones included.
  suite.name = [] { return std::string("golden_zix"); };
  use_tool_suite(std::move(suite));
  return true;
}();

}  // namespace

std::string default_zix_path() { return join_path(project_dir(), "target/debug/zix.exe"); }

std::string zix_golden_dir() { return join_path(project_dir(), "tests/golden/zix"); }

std::string tool_path_for(const platform::EnvPath& zix_binary, runner::SourceLocation where) {
  switch (zix_binary.state) {
    case platform::EnvPath::State::path: return zix_binary.path;
    case platform::EnvPath::State::unrepresentable:
      runner::fail(
          "ZIX_BINARY is not valid Unicode and names no program on this platform; the default build is "
          "not tested in its place",
          where);
    case platform::EnvPath::State::absent: break;
  }
  return default_zix_path();
}

std::string host_settings_text(std::string_view tool_path) {
  // An ordinary path needs no escaping, so it appears verbatim; escaping keeps the file valid
  // JSON when the project directory holds a quote or a backslash.
  const std::string p = runner::json_escape(tool_path);
  return R"({"env":{"ZIX":")" + p + R"(","LIVE":")" + p + R"( live"},"hooks":{}})";
}

}  // namespace golden
