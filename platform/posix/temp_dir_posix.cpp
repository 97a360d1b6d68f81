#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/live_registry.h"
#include "platform/temp_dir.h"

namespace platform {
namespace {

struct Entry {
  std::string name;
  bool is_directory;
};

bool out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

// Other threads give their descriptors back within moments; wait for that rather than fail.
// About ten seconds in all before giving up.
template <class Call>
auto retry_while_out_of_descriptors(Call call) {
  for (int attempt = 0;; ++attempt) {
    auto result = call();
    if (result >= 0 || !out_of_descriptors(errno) || attempt == 200) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? 1 : 50));
  }
}

bool is_directory_entry(const std::string& dir, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat info {};
  const std::string path = dir + "/" + entry.d_name;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entries of `dir`, read with one descriptor that is closed before returning. A directory
// without read or search permission is opened up once.
std::optional<SystemError> list_directory(const std::string& dir, std::vector<Entry>& entries) {
  entries.clear();
  const auto open_dir = [&] {
    return retry_while_out_of_descriptors(
        [&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  };
  int fd = open_dir();
  if (fd < 0 && errno == EACCES && ::chmod(dir.c_str(), 0700) == 0) fd = open_dir();
  if (fd < 0) return SystemError{errno};
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    return SystemError{error};
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(Entry{std::string(name), is_directory_entry(dir, *entry)});
  }
  const int read_error = errno;
  ::closedir(stream);
  if (read_error != 0) return SystemError{read_error};
  return std::nullopt;
}

// Unlinks a non-directory; a parent without write permission is opened up once.
std::optional<SystemError> remove_file(const std::string& dir, const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
  if ((errno == EACCES || errno == EPERM) && ::chmod(dir.c_str(), 0700) == 0 &&
      (::unlink(path.c_str()) == 0 || errno == ENOENT))
    return std::nullopt;
  return SystemError{errno};
}

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<SystemError> remove_directory_tree(const std::string& root) {
  // Depth first through a stack of paths: a directory is emptied, its subdirectories pushed,
  // and removed once a listing finds nothing left to descend into. Only the listing holds a
  // descriptor, so the depth of the tree costs none.
  std::vector<std::string> pending{root};
  std::vector<Entry> entries;
  int refills = 0;
  while (!pending.empty()) {
    const std::string dir = pending.back();
    if (auto error = list_directory(dir, entries)) {
      if (error->code == ENOENT) {
        pending.pop_back();
        continue;
      }
      // A symbolic link or file where a directory was listed a moment ago.
      if (error->code == ENOTDIR || error->code == ELOOP) {
        if (auto unlinked = remove_file(parent_of(dir), dir)) return unlinked;
        pending.pop_back();
        continue;
      }
      return error;
    }
    bool descended = false;
    for (const Entry& entry : entries) {
      std::string path = dir + "/" + entry.name;
      if (entry.is_directory) {
        pending.push_back(std::move(path));
        descended = true;
      } else if (auto error = remove_file(dir, path)) {
        return error;
      }
    }
    if (descended) continue;
    if (::rmdir(dir.c_str()) == 0 || errno == ENOENT) {
      pending.pop_back();
      continue;
    }
    const int error = errno;
    if (error == ENOTEMPTY || error == EEXIST) {
      // Something is still writing into it (a process that is being ended); list it again.
      if (++refills > 100) return SystemError{error};
      std::this_thread::sleep_for(std::chrono::milliseconds(refills < 10 ? 0 : 10));
      continue;
    }
    if ((error == EACCES || error == EPERM) && dir != root && ::chmod(parent_of(dir).c_str(), 0700) == 0 &&
        (::rmdir(dir.c_str()) == 0 || errno == ENOENT)) {
      pending.pop_back();
      continue;
    }
    return SystemError{error};
  }
  return std::nullopt;
}

}  // namespace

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
  const live::StartGuard guard;
  if (!guard.allowed()) return SystemError{ECANCELED};
  if (::mkdtemp(name.data()) == nullptr) return SystemError{errno};
  if (!live::add_directory(name)) {
    ::rmdir(name.c_str());
    return SystemError{ENOMEM};
  }
  return TempDir(std::move(name));
}

std::optional<SystemError> remove_tree(const std::string& path) noexcept {
  try {
    return remove_directory_tree(path);
  } catch (const std::bad_alloc&) {
    return SystemError{ENOMEM};
  }
}

}  // namespace platform
