#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "runner/console/byte_sink.h"
#include "runner/run/io_result.h"

namespace runner {

/// The --logfile file: created (or emptied) before anything is reported, a line per case.
/// Its errors name the file.
class LogFile {
 public:
  static IoResult<LogFile> create(const std::string& path);

  /// Writes the line and a line end, and flushes, so the log is complete at every step.
  IoStatus write_line(std::string_view line);

 private:
  LogFile(FileSink file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

  FileSink file_;
  std::string path_;
};

}  // namespace runner
