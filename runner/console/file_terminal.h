#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "runner/console/terminal.h"

namespace runner {

/// A report written to a file: plain bytes, never coloured.
class FileTerminal final : public Terminal {
 public:
  /// Creates the file, emptying it if it exists. The error names the path.
  static IoResult<std::unique_ptr<FileTerminal>> create(const std::string& path);

  IoStatus write(std::string_view bytes) override;
  IoStatus flush() override;
  IoResult<bool> set_foreground(Colour) override { return false; }
  IoResult<bool> reset_attributes() override { return false; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  explicit FileTerminal(std::FILE* file) : file_(file) {}

  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace runner
