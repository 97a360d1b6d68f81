/*
 * Creates the report file and adds its path and origin to errors that come from it, leaving the
 * error codes unchanged.
 */
#include "runner/console/file_terminal.h"

namespace runner {

IoResult<std::unique_ptr<FileTerminal>> FileTerminal::create(const std::string& path,
                                                             std::string_view origin) {
  // The name is built before the file is opened, so a failed create and later failed writes
  // describe the file in the same words.
  std::string name = "`" + path + "` (" + std::string(origin) + ")";
  IoResult<FileSink> file = FileSink::create(path);
  if (!file) return IoError{file.error().code, "cannot create " + name + ": " + file.error().describe()};
  return std::unique_ptr<FileTerminal>(new FileTerminal(std::move(file.value()), std::move(name)));
}

IoStatus FileTerminal::named(IoStatus status) const {
  if (status) return status;
  return IoError{status.error().code, "cannot write " + name_ + ": " + status.error().describe()};
}

}  // namespace runner
