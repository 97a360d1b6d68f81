/*
 * Keeps one run folder, made when first asked for, and a list of homes that could not be removed,
 * both in a process-wide State behind a mutex. sweep_dead_runs works on earlier runs' folders and
 * leaves that state alone. run_folder_path hands out the same folder for as long as the temporary
 * directory stays the same. finish_run_folder gathers the warnings, removes the folder and empties
 * the state.
 */
#include "runner/cases/run_folder.h"

#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "platform/env.h"
#include "platform/fd_io.h"
#include "platform/live_resources.h"
#include "platform/run_folder.h"
#include "platform/temp_dir.h"
#include "runner/run/failure.h"
#include "runner/run/after_report.h"
#include "runner/cases/sandbox_home.h"
#include "runner/cases/tool_suite.h"

namespace runner::cases {
namespace {

// The mutex guards the other fields; take it before touching them through state().
struct State {
  std::mutex mutex;
  std::optional<platform::RunFolder> folder;
  std::string parent;  ///< the temporary directory the folder was made in
  std::vector<platform::UnremovedDirectory> unremoved_homes;
};

// Destroyed at a normal exit, which removes the folder of a suite that does not call
// finish_run_folder; every other way out removes it through the live-resource clean-up.
State& state() {
  static State instance;
  return instance;
}

std::string unremoved_line(std::string_view what, const platform::UnremovedDirectory& left) {
  std::string line = "warning: could not remove ";
  line += what;
  line += " `" + left.path + "`: " + left.error.describe() + "\n";
  return line;
}

}  // namespace

std::string temporary_directory_text() {
  const platform::EnvValue tmpdir = platform::read_env("TMPDIR");
  // An empty TMPDIR is worded like one that is not set.
  const bool named = tmpdir.state != platform::EnvValue::State::absent && !tmpdir.value.empty();
  return std::string(named ? "TMPDIR" : "the temporary directory") + " `" + platform::system_temp_dir() + "`";
}

// A folder that stays costs a warning, not the run, and a failed write of that warning is ignored.
void sweep_dead_runs() {
  for (const platform::UnremovedDirectory& left :
       platform::sweep_dead_run_folders(platform::system_temp_dir(), tool_suite().name()).unremoved)
    (void)platform::write_all(platform::stderr_fd, unremoved_line("a dead run's folder", left));
}

std::string run_folder_path(runner::SourceLocation where) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  const std::string parent = platform::system_temp_dir();
  // TMPDIR stays what it was for a whole run; only tests of the suite's helpers change it.
  if (s.folder && s.parent != parent) s.folder.reset();
  if (!s.folder) {
    auto created = platform::RunFolder::create_in(parent, tool_suite().name());
    if (auto* error = std::get_if<platform::SystemError>(&created)) {
      // Unlocked first, so that the failure is not raised under the lock; `error` points into the
      // local `created` and stays valid.
      lock.unlock();
      runner::fail(std::string(unexpected_error_text) + ": cannot make a folder in " + temporary_directory_text() +
                       ": " + error->describe(),
                   where);
    }
    // Reached only with a folder in `created`: runner::fail has to leave the function, or std::get
    // would throw here.
    s.folder.emplace(std::move(std::get<platform::RunFolder>(created)));
    s.parent = parent;
  }
  // The returned string is made while the lock is still held, so a later reset of the folder
  // cannot disturb it.
  return s.folder->path();
}

void record_unremoved_home(const std::string& path, const platform::SystemError& error) {
  State& s = state();
  const std::lock_guard lock(s.mutex);
  s.unremoved_homes.push_back(platform::UnremovedDirectory{path, error});
}

void finish_run_folder(const runner::RunnerConfig& config) {
  State& s = state();
  const std::lock_guard lock(s.mutex);
  std::string text;
  for (const platform::UnremovedDirectory& left : s.unremoved_homes) text += unremoved_line("the sandbox home", left);
  if (s.folder) {
    // Taken before the removal, because the warning needs it afterwards.
    const std::string path = s.folder->path();
    if (auto error = s.folder->remove()) text += unremoved_line("the run folder", {path, *error});
    // Dropped even when the removal failed, so a later run_folder_path makes a new folder.
    s.folder.reset();
  }
  // Cleared so that a second call does not name the same homes again.
  s.unremoved_homes.clear();
  if (!text.empty()) runner::write_after_report(config, text);
}

}  // namespace runner::cases
