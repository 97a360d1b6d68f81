#include "runner/console/byte_sink.h"

#include <cerrno>

#include "platform/fd_io.h"

namespace runner {
namespace {

// The C library reports why a stream call failed in errno, where it sets it at all.
IoError last_errno() { return IoError::from_errno(errno != 0 ? errno : EIO); }

}  // namespace

IoStatus FdSink::write(std::string_view bytes) {
  if (const int error = platform::write_all(fd_, bytes); error != 0) return IoError::from_errno(error);
  return {};
}

IoResult<FileSink> FileSink::create(const std::string& path) {
  errno = 0;
  // Close-on-exec ("e"): the tools that cases start must not inherit the report files.
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (file == nullptr) return last_errno();
  return FileSink(file);
}

IoStatus FileSink::write(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) return last_errno();
  return {};
}

IoStatus FileSink::flush() {
  errno = 0;
  if (std::fflush(file_.get()) != 0) return last_errno();
  return {};
}

}  // namespace runner
