#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "runner/run/io_result.h"

namespace runner {

/// Where report bytes go: standard output in the runner, a string in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual IoStatus write(std::string_view bytes) = 0;
  virtual IoStatus flush() = 0;
};

/// Writes to a file descriptor with no buffering of its own, so report text and the console
/// attributes set between pieces stay in order.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  IoStatus write(std::string_view bytes) override;
  IoStatus flush() override { return {}; }
  int fd() const { return fd_; }

 private:
  int fd_;
};

/// Writes to a file that it creates, or empties when it exists.
class FileSink final : public ByteSink {
 public:
  static IoResult<FileSink> create(const std::string& path);

  IoStatus write(std::string_view bytes) override;
  IoStatus flush() override;

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  explicit FileSink(std::FILE* file) : file_(file) {}

  std::unique_ptr<std::FILE, Closer> file_;
};

/// Collects everything written; for tests and for formatters that assemble before writing.
class StringSink final : public ByteSink {
 public:
  IoStatus write(std::string_view bytes) override {
    text_.append(bytes);
    return {};
  }
  IoStatus flush() override { return {}; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace runner
