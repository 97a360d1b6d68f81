/*
 * Makes uniquely named directories below TMPDIR or a given parent, which is first made absolute.
 * Each new directory is registered as a live resource before a TempDir takes it over.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/live_resources_platform.h"
#include "platform/temp_dir.h"

namespace platform {

std::string system_temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. Trailing slashes are dropped: "/x//" gives "/x", but "/"
  // stays.
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::variant<TempDir, SystemError> TempDir::create() { return create_in(system_temp_dir()); }

std::variant<TempDir, SystemError> TempDir::create_in(const std::string& parent) {
  std::string dir = parent;
  if (dir.empty() || dir.front() != '/') {
    // A relative TMPDIR would make the path depend on the working directory of later children.
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return SystemError{errno};
    dir = std::string(cwd) + "/" + dir;
    std::free(cwd);
  }
  std::string name = dir + "/.tmpXXXXXX";
  // Stays in scope until return, so it covers both making the directory and registering it.
  const live::StartGuard guard;
  if (!guard.allowed()) return SystemError{ECANCELED};
  if (::mkdtemp(name.data()) == nullptr) return SystemError{errno};
  if (!live::add_directory(name)) {
    ::rmdir(name.c_str());
    return SystemError{ENOMEM};
  }
  return TempDir(std::move(name));
}

}  // namespace platform
