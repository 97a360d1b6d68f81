#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "runner/console/byte_sink.h"
#include "runner/console/terminal.h"

namespace runner {

/// A report written to a file: plain bytes, never coloured.
class FileTerminal final : public Terminal {
 public:
  /// Creates the file, emptying it if it exists. Every error, this one and those of later
  /// writes, names the path and `origin`, what chose it: "cannot write `out.xml`
  /// (XML_OUTPUT_FILE): No space left on device (os error 28)".
  static IoResult<std::unique_ptr<FileTerminal>> create(const std::string& path, std::string_view origin);

  IoStatus write(std::string_view bytes) override { return named(file_.write(bytes)); }
  IoStatus flush() override { return named(file_.flush()); }
  IoResult<bool> set_foreground(Colour) override { return false; }
  IoResult<bool> reset_attributes() override { return false; }

 private:
  FileTerminal(FileSink file, std::string name) : file_(std::move(file)), name_(std::move(name)) {}

  IoStatus named(IoStatus status) const;

  FileSink file_;
  std::string name_;  ///< how errors name the file: the path in backquotes, then the origin
};

}  // namespace runner
