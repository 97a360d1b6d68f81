#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/temp_dir.h"

namespace platform {

std::string system_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::variant<TempDir, SystemError> TempDir::create() {
  std::string dir = system_temp_dir();
  if (dir.front() != '/') {
    // A relative TMPDIR would make the path depend on the working directory of later children.
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return SystemError{errno};
    dir = std::string(cwd) + "/" + dir;
    std::free(cwd);
  }
  std::string name = dir + "/.tmpXXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return SystemError{errno};
  return TempDir(std::move(name));
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() { remove(); }

void TempDir::remove() noexcept {
  if (path_.empty()) return;
  remove_tree(path_);
  path_.clear();
}

void remove_tree(const std::string& path) noexcept {
  std::error_code ignored;
  if (std::filesystem::remove_all(path, ignored) != static_cast<std::uintmax_t>(-1) && !ignored) return;
  // A tool may leave a directory without write or search permission behind; open the tree up
  // and try once more.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path, std::filesystem::directory_options::skip_permission_denied, ignored);
       !ignored && it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(path.c_str(), 0700);
  std::filesystem::remove_all(path, ignored);
}

}  // namespace platform
