#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "runner/golden/pattern_match.h"
#include "runner/golden/placeholders.h"
#include "runner/golden/text_source.h"

namespace runner::golden {

/// A golden file read a window at a time, never held whole.
class GoldenFileText final : public TextSource {
 public:
  /// `fail` raises the caller's failure for an error of a read; it does not return.
  GoldenFileText(platform::FileReader reader, std::function<void(const platform::SystemError&)> fail)
      : reader_(std::move(reader)), fail_(std::move(fail)) {}
  std::size_t size() const override { return static_cast<std::size_t>(reader_.size()); }
  std::string_view read(std::size_t offset, std::size_t length, std::string& buffer) const override;
  /// Closes the file, which Windows replaces only once no one holds it open; reads fail after.
  void close() { reader_ = platform::FileReader(); }

 private:
  platform::FileReader reader_;
  std::function<void(const platform::SystemError&)> fail_;
};

/// A text compared with a golden text it differs from byte for byte: whether the golden
/// text's placeholders accept it, what a diff from the golden text shows, and what update mode
/// writes. Only a golden text that uses placeholders is read whole (with `read_whole`), so
/// judging and updating a large output against a plain golden file holds little beside them.
class GoldenComparison {
 public:
  /// `placeholders_apply` is false for a byte-for-byte comparison (a `.bin` file, bytes).
  GoldenComparison(const TextSource& golden, std::string_view actual, const Placeholders& placeholders,
                   bool placeholders_apply, const std::function<std::string()>& read_whole);

  /// Whether the golden text uses placeholders or escapes.
  bool patterned() const { return patterned_; }
  /// Whether the golden text, with its placeholders, accepts the actual text.
  bool matches() const { return matches_; }
  /// The actual text as a diff from the golden text shows it: with placeholders, a line that
  /// matches shows as its golden line, so that only what differs stands out.
  const TextSource& shown() const;
  /// Reads what an update needs of the golden text; after it the golden text is not read
  /// again, so that its file can be closed before it is replaced.
  void read_for_update();
  /// Writes what update mode makes of the golden text (only after read_for_update): the actual text
  /// byte for byte, or, with placeholders, the golden lines that still match as they are and
  /// the other actual lines as golden lines that stand for exactly them.
  void write_update(const TextSink& sink) const;

 private:
  const TextSource& golden_;
  std::string_view actual_;
  const Placeholders& placeholders_;
  bool placeholders_apply_;
  bool patterned_ = false;
  bool matches_ = false;
  std::string whole_golden_;  ///< read only when the golden text uses placeholders
  std::vector<AlignedPiece> aligned_;
  TextPieces shown_;
  TextInMemory actual_text_;
  // For a plain golden text: the lines it shares with the actual text, and the golden lines
  // between them when they are few enough to align.
  SharedLines shared_;
  std::optional<std::string> golden_middle_;
  bool read_for_update_ = false;
};

}  // namespace runner::golden
