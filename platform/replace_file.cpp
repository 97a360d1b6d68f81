#include "platform/files.h"
#include "platform/live_resources_platform.h"
#include "platform/replacement_file.h"
#include "platform/replacement_name.h"

namespace platform {
namespace {

// Enough attempts to get past any number of leftovers of the same name; each name is random.
constexpr int name_attempts = 100;

// Creates the temporary beside the file and enters it into the live registry, under the guard
// that keeps a clean-up from running between the two.
std::optional<SystemError> create_temporary(const std::string& dir_prefix, std::string_view name,
                                            ReplacementFile& file) {
  const live::StartGuard guard;
  if (!guard.allowed()) return replacement_cancelled_error();
  for (int attempt = 0;; ++attempt) {
    bool name_taken = false;
    const auto error = file.create(dir_prefix + replacement_temporary_name(name), name_taken);
    if (!error) break;
    if (!name_taken || attempt == name_attempts) return error;
  }
  if (!live::add_temporary_file(file.path())) {
    file.close();
    file.remove();
    return replacement_no_memory_error();
  }
  return std::nullopt;
}

std::optional<SystemError> write_and_finish(
    ReplacementFile& file, const std::string& path,
    const std::function<std::optional<SystemError>(const WritePiece&)>& content) {
  if (auto error = content([&file](std::string_view piece) { return file.write(piece); })) return error;
  return file.finish(path);
}

}  // namespace

std::optional<SystemError> replace_whole_file(const std::string& path, std::string_view bytes) {
  return replace_whole_file(path, [bytes](const WritePiece& write) { return write(bytes); });
}

std::optional<SystemError> replace_whole_file(
    const std::string& path, const std::function<std::optional<SystemError>(const WritePiece&)>& content) {
  ReplacementFile file;
  return replace_with(file, path, content);
}

std::optional<SystemError> replace_with(ReplacementFile& file, const std::string& path,
                                        const std::function<std::optional<SystemError>(const WritePiece&)>& content) {
  const std::size_t name_start = file_name_start(path);
  const std::string dir_prefix = path.substr(0, name_start);
  const std::string_view name = std::string_view(path).substr(name_start);
  if (name.empty()) return replacement_is_a_directory_error();

  if (auto error = create_temporary(dir_prefix, name, file)) return error;
  std::optional<SystemError> error;
  try {
    error = write_and_finish(file, path, content);
  } catch (...) {
    file.close();
    file.remove();
    live::remove_temporary_file(file.path());
    throw;
  }
  // Closed in any case; removed unless it was moved over the file.
  if (error)
    file.close();
  else
    error = file.close_and_move(path);
  if (error) file.remove();
  live::remove_temporary_file(file.path());
  if (error) return error;
  return file.sync_directory(dir_prefix);
}

}  // namespace platform
