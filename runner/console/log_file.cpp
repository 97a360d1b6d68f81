#include "runner/console/log_file.h"

namespace runner {

IoResult<LogFile> LogFile::create(const std::string& path) {
  IoResult<FileSink> file = FileSink::create(path);
  if (!file) return file.error();
  return LogFile(std::move(file.value()));
}

IoStatus LogFile::write_line(std::string_view line) {
  RUNNER_TRY(file_.write(line));
  RUNNER_TRY(file_.write("\n"));
  return file_.flush();
}

}  // namespace runner
