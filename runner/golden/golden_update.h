#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_error.h"
#include "runner/run/config.h"
#include "runner/run/source_location.h"

namespace runner::golden {

inline constexpr const char* update_variable = "GOLDEN_UPDATE";
/// The variable CI systems set in every job.
inline constexpr const char* ci_variable = "CI";
/// The GOLDEN_UPDATE value that updates even in CI.
inline constexpr std::string_view update_even_in_ci = "always";
/// The GOLDEN_UPDATE value that leaves golden files as they are and only proposes (allowed in CI).
inline constexpr std::string_view update_to_pending = "pending";
/// The variable naming the folder that proposals go to, instead of the suite's build folder.
inline constexpr const char* pending_dir_variable = "GOLDEN_PENDING_DIR";

/// What GOLDEN_UPDATE asks of the golden checks: judge (unset or switched off), rewrite the
/// golden files in place (switched on), or judge and propose (`pending`).
enum class UpdateMode { judge, rewrite, pending };
UpdateMode update_mode();

/// Whether a switch variable's value turns its setting on: anything but the empty text, "0",
/// "false", "no" or "off" (these in any letter case). GOLDEN_UPDATE and CI read alike.
bool switched_on(std::string_view value);

/// Whether the exit-code and output checks write what the tool did into the golden files
/// instead of judging it: GOLDEN_UPDATE set and switched_on, but not `pending`. Read afresh on
/// every call.
bool update_requested();

/// Whether CI is set and switched_on.
bool running_in_ci();

/// Whether a golden check that fails writes the golden file it proposes into the pending folder
/// (proposals.h). Outside CI it always does. In CI only when asked to: GOLDEN_PENDING_DIR set
/// (to a folder the job uploads) or GOLDEN_UPDATE=pending; a CI job's build folder is thrown
/// away, so proposals there would only cost time and space. Read afresh on every call.
bool proposals_wanted();

/// Stops the run (a failure at `where`, before any case) when update mode is requested in CI
/// and GOLDEN_UPDATE is not "always": a job that inherits GOLDEN_UPDATE would otherwise write
/// whatever the tool does into the golden files and pass every case. Call on the main thread
/// before any case starts.
void refuse_update_in_ci(runner::SourceLocation where = runner::SourceLocation::current());

/// Content handed piece by piece to the function it is given, so that a large one is never held
/// whole.
using GoldenContent = std::function<void(const std::function<void(std::string_view)>&)>;

/// Makes the file at `path` hold `content`, creating its directory when missing, replaced whole
/// (platform::replace_whole_file) once all of it is written; the first error, if any.
std::optional<platform::SystemError> replace_file_with(const std::string& path, const GoldenContent& content);

/// Makes the golden file at `path` hold `bytes`, creating it (and its directory) when missing,
/// and names it in the case's output. The file is replaced whole (platform::replace_whole_file):
/// whatever happens, it is the old or the new one, and a link there becomes a regular file. A
/// failure to write raises "Failed to write {path}: {error}" at `where`.
void write_golden_file(const std::string& path, std::string_view bytes, runner::SourceLocation where);

/// As above, with the content handed piece by piece to the function `content` is given, so
/// that a large one is never held whole; the file is replaced only once all of it is written.
void write_golden_file(const std::string& path, const GoldenContent& content, runner::SourceLocation where);

/// Counts a golden file written (or removed) by other means than write_golden_file, a file of a
/// tree written below its folder, and names it in the case's output as write_golden_file does.
void note_golden_file_written(const std::string& path);

/// How many golden files this process has written.
std::size_t golden_files_written();

/// The line that follows the report in update mode: "golden files written: N", and for N > 0
/// a reminder to review them.
std::string files_written_line(std::size_t count);

/// Writes files_written_line after the runner's report when update mode is on: below the
/// summary of the console reports, or on standard error where the report is a JSON stream or
/// an XML document that the line would spoil.
void report_golden_files_written(const runner::RunnerConfig& config);

}  // namespace runner::golden
