// The lock of a run folder is an flock on the folder itself, through a close-on-exec descriptor:
// no tool inherits it, so a dead run's leftover processes do not keep its folder alive.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>

#include "platform/live_resources_platform.h"
#include "platform/posix/remove_tree_at.h"
#include "platform/run_folder.h"

namespace platform {
namespace {

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the entry `name` of `parent` is still the directory open as `fd`.
bool still_named(int parent, const char* name, int fd) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         same_file(opened, named);
}

std::optional<std::string> absolute(const std::string& dir) {
  if (!dir.empty() && dir.front() == '/') return dir;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return std::nullopt;
  std::string full = std::string(cwd) + "/" + dir;
  std::free(cwd);
  return full;
}

// The names in `dir` that have a run folder's form.
std::vector<std::string> run_folder_names(int dir, std::string_view prefix) {
  std::vector<std::string> names;
  const int fd = ::openat(dir, ".", directory_flags);
  if (fd < 0) return names;
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(stream))
    if (is_run_folder_name(entry->d_name, prefix)) names.emplace_back(entry->d_name);
  ::closedir(stream);
  return names;
}

// Takes the lock of the run folder `name` of `parent` when it is a dead run's: a directory of
// this user whose lock is free. The descriptor holding the lock, or -1.
int lock_dead_run_folder(int parent, const std::string& name) {
  const int fd = ::openat(parent, name.c_str(), directory_flags);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      still_named(parent, name.c_str(), fd))
    return fd;
  ::close(fd);
  return -1;
}

}  // namespace

std::variant<RunFolder, SystemError> RunFolder::create_in(const std::string& parent, std::string_view prefix) {
  const std::optional<std::string> dir = absolute(parent);
  if (!dir) return SystemError{errno};
  const live::StartGuard guard;
  if (!guard.allowed()) return SystemError{ECANCELED};
  for (int attempt = 0;; ++attempt) {
    std::string path = *dir + "/";
    path += prefix;
    // Appended piece by piece: g++ 12 at -O3 misreads a short literal joined to a temporary
    // string as an overlapping copy (-Wrestrict).
    path += '-';
    path += std::to_string(::getpid());
    path += "-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) return SystemError{errno};
    // A sweep of another run may take the new folder for a dead one's before it is locked, and
    // remove it: then it is made again under another name.
    const int fd = ::open(path.c_str(), directory_flags);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat opened {};
      struct stat named {};
      if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(opened, named)) {
        if (!live::add_directory(path)) {
          ::rmdir(path.c_str());
          ::close(fd);
          return SystemError{ENOMEM};
        }
        return RunFolder(std::move(path), fd);
      }
    }
    const int error = fd < 0 ? errno : EAGAIN;
    if (fd >= 0) ::close(fd);
    // Not left behind unlocked, where no run would ever remove it; other threads give
    // descriptors back within moments.
    if (fd < 0) ::rmdir(path.c_str());
    if (attempt == 100) return SystemError{error};
    if (error == EMFILE || error == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void RunFolder::release_lock(std::intptr_t lock) noexcept { ::close(static_cast<int>(lock)); }

SweepResult sweep_dead_run_folders(const std::string& parent, std::string_view prefix) noexcept {
  SweepResult result;
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return result;
  try {
    const std::string base = parent.size() > 1 && parent.back() == '/' ? parent.substr(0, parent.size() - 1) : parent;
    for (const std::string& name : run_folder_names(dir, prefix)) {
      const int lock = lock_dead_run_folder(dir, name);
      if (lock < 0) continue;
      const std::string path = base + "/" + name;
      end_processes_of_dead_run(path);
      if (auto error = posix::remove_tree_at(dir, name))
        result.unremoved.push_back(UnremovedDirectory{path, *error});
      else
        result.removed.push_back(path);
      ::close(lock);
    }
  } catch (...) {
    // Out of memory: what was swept stays swept.
  }
  ::close(dir);
  return result;
}

}  // namespace platform
