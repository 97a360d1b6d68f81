#include "runner/console/file_terminal.h"

namespace runner {

IoResult<std::unique_ptr<FileTerminal>> FileTerminal::create(const std::string& path) {
  IoResult<FileSink> file = FileSink::create(path);
  if (!file) return IoError{file.error().code, "cannot create `" + path + "`: " + file.error().describe()};
  return std::unique_ptr<FileTerminal>(new FileTerminal(std::move(file.value())));
}

}  // namespace runner
