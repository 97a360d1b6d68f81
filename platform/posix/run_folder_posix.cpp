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
#include "platform/posix/directory_stream.h"
#include "platform/posix/fd.h"
#include "platform/posix/remove_tree_at.h"
#include "platform/run_folder.h"

namespace platform {
namespace {

using posix::Fd;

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
  const posix::DirectoryStream stream(Fd(::openat(dir, ".", posix::directory_flags)));
  if (stream.stream() == nullptr) return names;
  while (const dirent* entry = ::readdir(stream.stream()))
    if (is_run_folder_name(entry->d_name, prefix)) names.emplace_back(entry->d_name);
  return names;
}

// Takes the lock of the run folder `name` of `parent` when it is a dead run's: a directory of
// this user whose lock is free. The descriptor holding the lock, empty when it is not.
Fd lock_dead_run_folder(int parent, const std::string& name) {
  Fd fd(::openat(parent, name.c_str(), posix::directory_flags));
  if (fd.get() < 0) return fd;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_uid == ::geteuid() &&
      ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && still_named(parent, name.c_str(), fd.get()))
    return fd;
  return Fd();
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
    Fd fd(::open(path.c_str(), posix::directory_flags));
    if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      struct stat opened {};
      struct stat named {};
      if (::fstat(fd.get(), &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(opened, named)) {
        if (!live::add_directory(path)) {
          ::rmdir(path.c_str());
          return SystemError{ENOMEM};
        }
        return RunFolder(std::move(path), fd.release());
      }
    }
    const int error = fd.get() < 0 ? errno : EAGAIN;
    const bool opened = fd.get() >= 0;
    fd.reset();
    // Not left behind unlocked, where no run would ever remove it; other threads give
    // descriptors back within moments.
    if (!opened) ::rmdir(path.c_str());
    if (attempt == 100) return SystemError{error};
    if (error == EMFILE || error == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void RunFolder::release_lock(std::intptr_t lock) noexcept { Fd(static_cast<int>(lock)).reset(); }

SweepResult sweep_dead_run_folders(const std::string& parent, std::string_view prefix) noexcept {
  SweepResult result;
  const Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return result;
  try {
    const std::string base = parent.size() > 1 && parent.back() == '/' ? parent.substr(0, parent.size() - 1) : parent;
    for (const std::string& name : run_folder_names(dir.get(), prefix)) {
      const Fd lock = lock_dead_run_folder(dir.get(), name);
      if (lock.get() < 0) continue;
      const std::string path = base + "/" + name;
      end_processes_of_dead_run(path);
      if (auto error = posix::remove_tree_at(dir.get(), name))
        result.unremoved.push_back(UnremovedDirectory{path, *error});
      else
        result.removed.push_back(path);
    }
  } catch (...) {
    // Out of memory: what was swept stays swept.
  }
  return result;
}

}  // namespace platform
