/*
 * Opens the log file and writes one flushed line per call, wrapping a failure in an error that
 * keeps the original code and adds the attempted action and the path.
 */
#include "runner/console/log_file.h"

namespace runner {
namespace {

// The log file is one of several outputs; its errors say which.
IoError naming(std::string_view action, const std::string& path, const IoError& cause) {
  return IoError{cause.code,
                 "cannot " + std::string(action) + " the log file `" + path + "`: " + cause.describe()};
}

}  // namespace

IoResult<LogFile> LogFile::create(const std::string& path) {
  IoResult<FileSink> file = FileSink::create(path);
  if (!file) return naming("create", path, file.error());
  return LogFile(std::move(file.value()), path);
}

IoStatus LogFile::write_line(std::string_view line) {
  // Each step runs only if the one before it succeeded, so `written` holds the first failure.
  IoStatus written = file_.write(line);
  if (written) written = file_.write("\n");
  if (written) written = file_.flush();
  if (!written) return naming("write to", path_, written.error());
  return {};
}

}  // namespace runner
