#include "runner/golden/golden_comparison.h"

#include <algorithm>
#include <stdexcept>

namespace golden {
namespace {

// Above this the middle of a plain golden text (between the lines it shares with the actual
// text) is not read to align it line by line: its changed lines are written from the actual
// text, as alignment does past its own limit.
constexpr std::size_t max_aligned_middle = std::size_t{64} << 20;

}  // namespace

std::string_view GoldenFileText::read(std::size_t offset, std::size_t length, std::string& buffer) const {
  if (offset >= size()) return {};
  buffer.resize(std::min(length, size() - offset));
  for (std::size_t done = 0; done < buffer.size();) {
    const auto got = reader_.read_at(offset + done, std::span<char>(buffer).subspan(done));
    if (const auto* error = std::get_if<platform::SystemError>(&got)) {
      fail_(*error);
      throw std::logic_error("the failure of a golden file read returned");
    }
    done += std::get<std::size_t>(got);
  }
  return buffer;
}

GoldenComparison::GoldenComparison(const TextSource& golden, std::string_view actual,
                                   const Placeholders& placeholders, bool placeholders_apply,
                                   const std::function<std::string()>& read_whole)
    : golden_(golden), actual_(actual), placeholders_(placeholders), placeholders_apply_(placeholders_apply),
      actual_text_(actual) {
  patterned_ = placeholders_apply && uses_placeholders(golden, placeholders);
  if (!patterned_) return;
  whole_golden_ = read_whole();
  matches_ = text_matches(whole_golden_, actual, placeholders);
  if (matches_) return;
  aligned_ = align_lines(whole_golden_, actual, placeholders);
  shown_ = shown_text_of(aligned_);
}

const TextSource& GoldenComparison::shown() const {
  if (patterned_) return shown_;
  return actual_text_;
}

void GoldenComparison::write_update(const TextSink& sink) const {
  if (!placeholders_apply_) return sink(actual_);
  if (patterned_) return write_updated(aligned_, placeholders_, sink);
  // A plain golden text: the lines it shares with the actual text at both ends are kept (they
  // are the same bytes), and only the lines between are aligned, as they would be in the whole.
  const SharedLines shared = shared_lines(golden_, actual_text_);
  const std::string_view middle = actual_.substr(shared.start, actual_.size() - shared.end - shared.start);
  const std::size_t golden_middle = golden_.size() - shared.end - shared.start;
  sink(actual_.substr(0, shared.start));
  if (golden_middle > max_aligned_middle) {
    write_golden_text(middle, placeholders_, sink);
  } else {
    std::string buffer;
    const std::string golden_text(golden_.read(shared.start, golden_middle, buffer));
    write_updated(align_lines(golden_text, middle, placeholders_), placeholders_, sink);
  }
  sink(actual_.substr(actual_.size() - shared.end));
}

}  // namespace golden
