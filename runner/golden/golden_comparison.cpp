#include "runner/golden/golden_comparison.h"

#include <algorithm>
#include <stdexcept>

namespace runner::golden {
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
    : golden_(golden),
      actual_(actual),
      placeholders_(placeholders),
      placeholders_apply_(placeholders_apply),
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

void GoldenComparison::read_for_update() {
  read_for_update_ = true;
  if (!placeholders_apply_ || patterned_) return;
  // A plain golden text: the lines it shares with the actual text at both ends are kept (they
  // are the same bytes), and only the lines between are aligned, as they would be in the whole.
  shared_ = shared_lines(golden_, actual_text_);
  const std::size_t middle = golden_.size() - shared_.end - shared_.start;
  if (middle > max_aligned_middle) return;
  std::string buffer;
  golden_middle_ = std::string(golden_.read(shared_.start, middle, buffer));
}

void GoldenComparison::write_update(const TextSink& sink) const {
  if (!read_for_update_) throw std::logic_error("an update of a golden text written before it was read");
  if (!placeholders_apply_) return sink(actual_);
  if (patterned_) return write_updated(aligned_, placeholders_, sink);
  const std::string_view middle = actual_.substr(shared_.start, actual_.size() - shared_.end - shared_.start);
  sink(actual_.substr(0, shared_.start));
  if (golden_middle_)
    write_updated(align_lines(*golden_middle_, middle, placeholders_), placeholders_, sink);
  else
    write_golden_text(middle, placeholders_, sink);
  sink(actual_.substr(actual_.size() - shared_.end));
}

}  // namespace runner::golden
