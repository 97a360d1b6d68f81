#include "runner/console/file_terminal.h"

#include <cerrno>

namespace runner {
namespace {

IoError last_errno() { return IoError::from_errno(errno != 0 ? errno : EIO); }

}  // namespace

IoResult<std::unique_ptr<FileTerminal>> FileTerminal::create(const std::string& path) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    const IoError cause = last_errno();
    return IoError{cause.code, "cannot create `" + path + "`: " + cause.describe()};
  }
  return std::unique_ptr<FileTerminal>(new FileTerminal(file));
}

IoStatus FileTerminal::write(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) return last_errno();
  return {};
}

IoStatus FileTerminal::flush() {
  errno = 0;
  if (std::fflush(file_.get()) != 0) return last_errno();
  return {};
}

}  // namespace runner
