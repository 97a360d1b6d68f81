#pragma once

// A Terminal for formatter tests: keeps every write as its own piece, counts attribute calls
// (machine-readable formats must never make one) and can fail a chosen write.

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "runner/console/byte_sink.h"
#include "runner/console/terminal.h"

namespace runner::testing {

class RecordingTerminal final : public Terminal {
 public:
  IoStatus write(std::string_view bytes) override {
    if (fail_on_write_ && writes.size() == *fail_on_write_) return IoError::from_errno(EPIPE);
    writes.emplace_back(bytes);
    everything_.append(bytes);
    return sink_.write(bytes);
  }
  IoStatus flush() override {
    ++flushes;
    return sink_.flush();
  }
  IoResult<bool> set_foreground(Colour) override {
    ++attribute_calls;
    return true;
  }
  IoResult<bool> reset_attributes() override {
    ++attribute_calls;
    return true;
  }

  /// Makes the write with this 0-based index (and every later one) fail with EPIPE.
  void fail_from_write(std::size_t index) { fail_on_write_ = index; }
  const std::string& text() const { return sink_.text(); }
  /// Everything ever written, whatever take() has forgotten.
  const std::string& everything() const { return everything_; }
  /// Everything written so far, then forgotten, so each check sees only its own output.
  std::string take() {
    std::string all = sink_.text();
    sink_ = StringSink{};
    writes.clear();
    return all;
  }

  std::vector<std::string> writes;
  std::size_t flushes = 0;
  std::size_t attribute_calls = 0;

 private:
  StringSink sink_;
  std::string everything_;
  std::optional<std::size_t> fail_on_write_;
};

}  // namespace runner::testing
