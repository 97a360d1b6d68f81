#include "runner/console/log_file.h"

#include <cerrno>

namespace runner {

IoResult<LogFile> LogFile::create(const std::string& path) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return IoError::from_errno(errno != 0 ? errno : EIO);
  return LogFile(file);
}

IoStatus LogFile::write_line(std::string_view line) {
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size() || std::fputc('\n', file_.get()) == EOF ||
      std::fflush(file_.get()) != 0)
    return IoError::from_errno(errno != 0 ? errno : EIO);
  return {};
}

}  // namespace runner
