// What DirectoryBeneath does alike everywhere; opening, replacing and deleting are in posix/ and
// windows/.
#include "platform/directory_beneath.h"

#include <utility>

namespace platform {

// The source is left with -1, so its own destructor no longer holds the handle that moved here.
DirectoryBeneath::DirectoryBeneath(DirectoryBeneath&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

DirectoryBeneath& DirectoryBeneath::operator=(DirectoryBeneath&& other) noexcept {
  // Without this test, self-assignment would close the very handle it is about to keep.
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

DirectoryBeneath::~DirectoryBeneath() { close(); }

std::variant<DirectoryBeneath, SystemError> DirectoryBeneath::open_parent(const std::string& root,
                                                                          std::string_view relative_file, bool create,
                                                                          std::string& reached, std::string& name) {
  // For "a/b/c.txt", `name` becomes "c.txt" and "a/b" is opened; for plain "c.txt" the directory
  // part is empty. `name` is set before opening, so it is filled in even when that fails.
  const std::size_t slash = relative_file.rfind('/');
  name = relative_file.substr(slash == std::string_view::npos ? 0 : slash + 1);
  return open(root, relative_file.substr(0, slash == std::string_view::npos ? 0 : slash), create, reached);
}

std::variant<bool, SystemError> DirectoryBeneath::read_file_within(std::string_view name, std::string& out,
                                                                    std::size_t limit) const {
  out.clear();
  auto opened = open_file(name);
  if (auto* error = std::get_if<SystemError>(&opened)) return *error;
  const FileReader& reader = std::get<FileReader>(opened);
  // Tested before the resize, so an oversized file costs no memory: the result is false and `out`
  // stays empty. A file of exactly `limit` bytes is still read.
  if (reader.size() > limit) return false;
  out.resize(static_cast<std::size_t>(reader.size()));
  // One read may return less than was asked for, so each pass continues where the last one
  // stopped.
  for (std::size_t at = 0; at < out.size();) {
    const auto got = reader.read_at(at, std::span<char>(out.data() + at, out.size() - at));
    if (const auto* error = std::get_if<SystemError>(&got)) {
      // Drops the part already read, so an error never comes with half a file.
      out.clear();
      return *error;
    }
    if (std::get<std::size_t>(got) == 0) break;
    at += std::get<std::size_t>(got);
  }
  return true;
}

}  // namespace platform
