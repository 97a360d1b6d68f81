#pragma once

// The golden folders of the suites that proposed into a pending folder, recorded there by each
// suite beside its proposals (`.golden-folders/<suite>`: one folder relative to the project a
// line), so that golden-review touches only files inside a folder that the proposing suite
// declared, whatever a meta file names.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/system_error.h"

namespace runner::golden {

/// The folder of the records inside a pending folder; hidden, so it holds no proposal.
inline constexpr std::string_view golden_folders_record_dir = ".golden-folders";

/// Whether `suite` can name a record: one path component, not hidden, no NUL.
bool recordable_suite_name(std::string_view suite);

/// Writes the record of `suite` into `pending_dir`: its golden folders relative to the project.
std::optional<platform::SystemError> record_golden_folders(const std::string& pending_dir, std::string_view suite,
                                                           const std::vector<std::string>& relative_folders);

/// The golden folders that `suite` recorded in `pending_dir` (read without following a link), or
/// what is wrong: no record, an unreadable one, or a line that is no path inside the project.
std::variant<std::vector<std::string>, std::string> recorded_golden_folders(const std::string& pending_dir,
                                                                            std::string_view suite);

/// Every golden folder that any suite recorded in `pending_dir` (records that cannot be read
/// are passed over).
std::vector<std::string> all_recorded_golden_folders(const std::string& pending_dir);

/// Whether the project-relative `path` lies inside the project-relative `folder`.
bool lies_in_folder(std::string_view path, std::string_view folder);

}  // namespace runner::golden
