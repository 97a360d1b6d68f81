// Stands in for zix and reports the descriptors it inherited: writes them, ascending and
// separated by blanks, to $LINGER_DIR/fds.<pid>.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

int main() {
  const char* dir = std::getenv("LINGER_DIR");
  if (dir == nullptr) return 2;
  std::set<int> inherited;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return 2;
  const int own = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) inherited.insert(fd);
  }
  ::closedir(listing);
  std::string text;
  for (int fd : inherited) {
    if (!text.empty()) text += ' ';
    text += std::to_string(fd);
  }
  const std::string path = std::string(dir) + "/fds." + std::to_string(::getpid());
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return 2;
  std::fputs(text.c_str(), out);
  return std::fclose(out) == 0 ? 0 : 2;
}
