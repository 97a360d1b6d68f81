#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "runner/run/io_result.h"

namespace runner {

/// The --logfile file: created (or emptied) before anything is reported, a line per case.
class LogFile {
 public:
  static IoResult<LogFile> create(const std::string& path);

  IoStatus write_line(std::string_view line);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  explicit LogFile(std::FILE* file) : file_(file) {}

  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace runner
