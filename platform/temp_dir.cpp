#include "platform/temp_dir.h"

#include <utility>

#include "platform/live_resources_platform.h"
#include "platform/files.h"

// What a TempDir does once it exists is the same everywhere: each platform supplies
// TempDir::create and remove_tree.
namespace platform {

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    (void)remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() { (void)remove(); }

std::optional<SystemError> TempDir::remove() noexcept {
  if (path_.empty()) return std::nullopt;
  // Removed before it leaves the registry, so a clean-up at the end of the process never
  // misses a half-removed directory.
  std::optional<SystemError> error = remove_tree(path_);
  live::remove_directory(path_);
  path_.clear();
  return error;
}

}  // namespace platform
