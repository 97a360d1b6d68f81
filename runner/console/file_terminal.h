#pragma once

#include <memory>
#include <string>
#include <utility>

#include "runner/console/byte_sink.h"
#include "runner/console/terminal.h"

namespace runner {

/// A report written to a file: plain bytes, never coloured.
class FileTerminal final : public Terminal {
 public:
  /// Creates the file, emptying it if it exists. The error names the path.
  static IoResult<std::unique_ptr<FileTerminal>> create(const std::string& path);

  IoStatus write(std::string_view bytes) override { return file_.write(bytes); }
  IoStatus flush() override { return file_.flush(); }
  IoResult<bool> set_foreground(Colour) override { return false; }
  IoResult<bool> reset_attributes() override { return false; }

 private:
  explicit FileTerminal(FileSink file) : file_(std::move(file)) {}

  FileSink file_;
};

}  // namespace runner
