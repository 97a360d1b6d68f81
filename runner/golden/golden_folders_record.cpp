/*
 * Keeps, for each suite, a small text file that lists its golden folders, and reads such files
 * back. Writing joins the folders with line feeds and replaces the file through one call. Reading
 * goes through a handle on the records folder, caps the size and checks each line, so a caller
 * gets either the whole list or one message. The listing across suites is built on that reader and
 * drops its messages.
 */
#include "runner/golden/golden_folders_record.h"

#include "platform/directory_beneath.h"
#include "platform/directory_listing.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/printable.h"
#include "runner/golden/proposal_meta.h"

namespace runner::golden {
namespace {

// A record lists a few folders; a large file there is not one.
constexpr std::size_t record_size_limit = 64 * 1024;

}  // namespace

bool recordable_suite_name(std::string_view suite) {
  return !suite.empty() && !suite.starts_with('.') && stays_inside_project(suite) &&
         suite.find('/') == std::string_view::npos;
}

std::optional<platform::SystemError> record_golden_folders(const std::string& pending_dir, std::string_view suite,
                                                           const std::vector<std::string>& relative_folders) {
  std::string text;
  // Folders are written as given, each ended by a line feed; the path check happens on reading.
  for (const std::string& folder : relative_folders) {
    text += folder;
    text += '\n';
  }
  std::string path = join_golden_path(pending_dir, golden_folders_record_dir);
  path = join_golden_path(path, suite);
  return replace_file_with(path, [&](const auto& write) { write(text); });
}

std::variant<std::vector<std::string>, std::string> recorded_golden_folders(const std::string& pending_dir,
                                                                            std::string_view suite) {
  if (!recordable_suite_name(suite)) return "the suite \"" + printable(suite) + "\" cannot have recorded golden folders";
  const std::string shown_record = std::string(golden_folders_record_dir) + "/" + printable(suite);
  const auto failed = [&](const platform::SystemError& error) -> std::string {
    // Both the open of the records folder and the read of the suite's file report through here, so
    // either one missing gives this message.
    if (error.kind() == "NotFound")
      return "the suite " + printable(suite) + " recorded no golden folders (" + shown_record + " is missing)";
    return "cannot read " + shown_record + ": " + error.display();
  };
  std::string reached;
  auto dir = platform::DirectoryBeneath::open(pending_dir, golden_folders_record_dir, false, reached);
  if (const auto* error = std::get_if<platform::SystemError>(&dir)) return failed(*error);
  std::string text;
  const auto read = std::get<platform::DirectoryBeneath>(dir).read_file_within(suite, text, record_size_limit);
  if (const auto* error = std::get_if<platform::SystemError>(&read)) return failed(*error);
  if (!std::get<bool>(read)) return shown_record + " is larger than a record of golden folders can be";
  std::vector<std::string> folders;
  // A last line without a line feed still counts, and a final line feed adds no empty entry:
  // "a\nb" and "a\nb\n" both give a and b. An empty record gives an empty list, not an error.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // One bad line rejects the record, including the folders already collected from it.
    if (!stays_inside_project(line))
      return shown_record + ": \"" + printable(line) + "\" is not a folder inside the project";
    folders.push_back(line);
    start = end + 1;
  }
  return folders;
}

std::vector<std::string> all_recorded_golden_folders(const std::string& pending_dir) {
  std::vector<std::string> folders;
  for (const std::string& suite : platform::list_files_below(join_golden_path(pending_dir, golden_folders_record_dir))) {
    auto recorded = recorded_golden_folders(pending_dir, suite);
    // Folders are appended as found, so one that two suites share appears twice.
    if (auto* found = std::get_if<std::vector<std::string>>(&recorded))
      folders.insert(folders.end(), found->begin(), found->end());
  }
  return folders;
}

bool lies_in_folder(std::string_view path, std::string_view folder) {
  // The size test keeps the index in range, and the slash test stops at a whole component: for
  // folder "golden", "golden/a.txt" lies inside, "golden2/a.txt" and "golden" itself do not. The
  // folder must come without a trailing slash.
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace runner::golden
