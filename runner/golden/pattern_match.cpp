#include "runner/golden/pattern_match.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>

#include "runner/golden/line_pattern.h"
#include "runner/golden/text_search.h"

namespace runner::golden {
namespace {

// Aligning costs a table of golden by actual lines; past this many cells the lines between
// the common start and end are shown as all changed instead.
constexpr std::size_t max_alignment_cells = std::size_t{4} << 20;
// Update mode writes in pieces of about this size.
constexpr std::size_t write_piece = std::size_t{1} << 20;

struct Line {
  std::string_view text;  ///< without the line feed
  bool ended = false;     ///< a line feed follows
  std::size_t start = 0;  ///< where the line starts in its text
  std::size_t end = 0;    ///< where the next line starts
};

Line line_at(std::string_view text, std::size_t at) {
  const std::size_t feed = text.find('\n', at);
  if (feed == std::string_view::npos) return {text.substr(at), false, at, text.size()};
  return {text.substr(at, feed - at), true, at, feed + 1};
}

// The line that ends where the next starts at `end`, which is after `floor`.
Line line_before(std::string_view text, std::size_t end, std::size_t floor) {
  const std::size_t feed = end >= 2 ? text.rfind('\n', end - 2) : std::string_view::npos;
  return line_at(text, feed == std::string_view::npos || feed < floor ? floor : feed + 1);
}

std::string_view whole(std::string_view text, const Line& line) {
  return text.substr(line.start, line.end - line.start);
}

std::size_t count_lines(std::string_view text, std::size_t begin, std::size_t end) {
  const std::string_view part = text.substr(begin, end - begin);
  return static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n')) +
         (part.ends_with('\n') || part.empty() ? 0 : 1);
}

bool lines_match(const Line& golden, const Line& actual, const Placeholders& placeholders) {
  if (golden.ended != actual.ended) return false;
  if (is_plain_line(golden.text)) return golden.text == actual.text;
  return LinePattern(golden.text, placeholders).matches(actual.text);
}

// The earliest place where a run of golden lines between two `...` lines can end when it
// starts at an actual line at or after `from`; npos when it cannot.
std::size_t run_end(std::string_view golden, std::size_t run_start, std::size_t run_stop,
                    std::string_view actual, std::size_t from, const Placeholders& placeholders) {
  // Each distinct line once: a run often repeats a line, and an actual line is matched with
  // each distinct golden line at most once.
  std::unordered_map<std::string_view, std::size_t> ids;
  std::vector<std::size_t> id_of;
  std::vector<LinePattern> patterns;
  bool plain = true, escaped = false;
  for (std::size_t at = run_start; at < run_stop;) {
    const Line line = line_at(golden, at);
    const auto [found, added] = ids.try_emplace(line.text, patterns.size());
    id_of.push_back(found->second);
    if (added) {
      const LinePattern& pattern = patterns.emplace_back(line.text, placeholders);
      if (!pattern.is_literal())
        plain = false;
      else if (pattern.literal() != line.text)
        escaped = true;
    }
    at = line.end;
  }
  if (plain) {
    // The run's lines, after a line feed, as one text: a linear search finds them.
    std::string joined;
    std::string_view needle = golden.substr(run_start - 1, run_stop - run_start + 1);  // after `...\n`
    if (escaped) {
      joined = "\n";
      for (const std::size_t id : id_of) (joined += patterns[id].literal()) += '\n';
      needle = joined;
    }
    if (from == 0 && actual.starts_with(needle.substr(1))) return needle.size() - 1;
    const std::size_t found = find_text(actual, needle, from == 0 ? 0 : from - 1);
    return found == std::string_view::npos ? found : found + needle.size();
  }
  // Every start at once (shift-and): bit j of `reached` says that the run's first j + 1 lines
  // match the actual lines up to the current one. A line of the run can follow where its bit
  // is among `candidates`, the reached bits moved up by one with the first added.
  const std::size_t count = id_of.size(), words = (count + 63) / 64, last = count - 1;
  std::vector<std::uint64_t> reached(words), candidates(words);
  // With few distinct lines, each one's bits are taken at once; with many, the candidates one
  // by one, each distinct line judged once per actual line.
  const bool by_line = patterns.size() * words <= 4 * count;
  std::vector<std::vector<std::uint64_t>> places;  // the bits of each distinct line
  if (by_line) {
    places.assign(patterns.size(), std::vector<std::uint64_t>(words));
    for (std::size_t j = 0; j < count; ++j) places[id_of[j]][j / 64] |= std::uint64_t{1} << (j % 64);
  }
  std::vector<std::size_t> judged(patterns.size(), std::string_view::npos);  // for which actual line
  std::vector<bool> matched(patterns.size());
  for (std::size_t at = from; at < actual.size();) {
    const Line line = line_at(actual, at);
    const auto matches = [&](std::size_t id) {
      if (judged[id] != at) {
        judged[id] = at;
        matched[id] = line.ended && patterns[id].matches(line.text);
      }
      return matched[id];
    };
    std::uint64_t carry = 1;
    for (std::size_t w = 0; w < words; ++w) {
      candidates[w] = (reached[w] << 1) | carry;
      carry = reached[w] >> 63;
    }
    std::fill(reached.begin(), reached.end(), 0);
    if (by_line) {
      for (std::size_t id = 0; id < patterns.size(); ++id) {
        bool wanted = false;
        for (std::size_t w = 0; w < words && !wanted; ++w) wanted = (places[id][w] & candidates[w]) != 0;
        if (wanted && matches(id))
          for (std::size_t w = 0; w < words; ++w) reached[w] |= places[id][w] & candidates[w];
      }
    } else {
      for (std::size_t w = 0; w < words; ++w)
        for (std::uint64_t bits = candidates[w]; bits != 0; bits &= bits - 1) {
          const std::size_t j = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
          if (j <= last && matches(id_of[j])) reached[w] |= std::uint64_t{1} << (j % 64);
        }
    }
    if ((reached[last / 64] >> (last % 64)) & 1) return line.end;
    at = line.end;
  }
  return std::string_view::npos;
}

// Appends aligned lines, joining neighbours, so that the result is whole lines that match.
class PieceList {
 public:
  void keep(std::string_view golden, const Line& line) {
    if (is_any_lines(line.text)) {
      // After a last line without a line feed it would join that line; it stands for nothing.
      if (open_end_) return;
      if (!line.ended) {
        open_dots_ = whole(golden, line);
        return;
      }
    }
    add(whole(golden, line), true, line.ended);
  }
  void insert(std::string_view actual, const Line& line) { add(whole(actual, line), false, line.ended); }
  std::vector<AlignedPiece> finish() {
    if (!open_dots_.empty()) add(open_dots_, true, false);
    return std::move(pieces_);
  }

 private:
  void add(std::string_view text, bool from_golden, bool ended) {
    if (!open_dots_.empty() && text.data() != open_dots_.data()) {
      // A `...` without a line feed is followed by lines after all: it gets one.
      open_dots_ = {};
      add("...\n", true, true);
    }
    if (!pieces_.empty() && pieces_.back().from_golden == from_golden &&
        pieces_.back().text.data() + pieces_.back().text.size() == text.data()) {
      pieces_.back().text =
          std::string_view(pieces_.back().text.data(), pieces_.back().text.size() + text.size());
    } else {
      pieces_.push_back({text, from_golden});
    }
    open_end_ = !ended;
  }

  std::vector<AlignedPiece> pieces_;
  std::string_view open_dots_;  ///< a last golden `...` without a line feed, not yet written
  bool open_end_ = false;       ///< the last line written has no line feed
};

// Where each line between `begin` and `end` starts: a table of them costs less than of lines.
std::vector<std::size_t> line_starts(std::string_view text, std::size_t begin, std::size_t end) {
  std::vector<std::size_t> starts;
  for (std::size_t at = begin; at < end; at = line_at(text, at).end) starts.push_back(at);
  return starts;
}

// The middle lines, neither at the common start nor at the common end, aligned at the least
// cost: a `...` line takes any number of actual lines for nothing; a golden line replaced by an
// actual line costs less than removing one and inserting the other, so that a changed line is
// written where its golden line stood rather than left to a nearby `...`.
void align_middle(std::string_view golden_text, const std::vector<std::size_t>& golden_starts,
                  std::string_view actual_text, const std::vector<std::size_t>& actual_starts,
                  const Placeholders& placeholders, PieceList& out) {
  const std::size_t n = golden_starts.size(), m = actual_starts.size();
  const auto golden_line = [&](std::size_t i) { return line_at(golden_text, golden_starts[i]); };
  const auto actual_line = [&](std::size_t j) { return line_at(actual_text, actual_starts[j]); };
  constexpr std::uint32_t replace_cost = 1, remove_cost = 2, insert_cost = 2;
  std::vector<std::uint32_t> cost((n + 1) * (m + 1));
  const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return cost[i * (m + 1) + j]; };
  const auto pair_cost = [&](std::size_t i, std::size_t j) {
    return lines_match(golden_line(i), actual_line(j), placeholders) ? 0 : replace_cost;
  };
  for (std::size_t i = n + 1; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      if (i == n) {
        at(i, j) = static_cast<std::uint32_t>(m - j) * insert_cost;
        continue;
      }
      if (is_any_lines(golden_line(i).text)) {
        at(i, j) = j < m ? std::min(at(i + 1, j), at(i, j + 1)) : at(i + 1, j);
        continue;
      }
      std::uint32_t best = at(i + 1, j) + remove_cost;
      if (j < m) best = std::min({best, at(i, j + 1) + insert_cost, at(i + 1, j + 1) + pair_cost(i, j)});
      at(i, j) = best;
    }
  }
  std::size_t i = 0, j = 0;
  bool absorbing = false;  // the current `...` line has been written
  while (i < n || j < m) {
    if (i < n && is_any_lines(golden_line(i).text)) {
      if (!absorbing) out.keep(golden_text, golden_line(i));
      if (j < m && at(i, j) == at(i, j + 1)) {
        absorbing = true;
        ++j;
      } else {
        absorbing = false;
        ++i;
      }
      continue;
    }
    if (i < n && j < m && at(i, j) == at(i + 1, j + 1) + pair_cost(i, j)) {
      if (pair_cost(i, j) == 0)
        out.keep(golden_text, golden_line(i));
      else
        out.insert(actual_text, actual_line(j));  // the golden line, replaced
      ++i;
      ++j;
    } else if (i < n && at(i, j) == at(i + 1, j) + remove_cost) {
      ++i;  // a golden line no actual line stands for: the diff shows it removed
    } else {
      out.insert(actual_text, actual_line(j));
      ++j;
    }
  }
}

// Collects written text and hands it on in large pieces.
class PieceWriter {
 public:
  explicit PieceWriter(const TextSink& sink) : sink_(sink) {}
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;
  ~PieceWriter() = default;
  std::string& buffer() { return buffer_; }
  void write(std::string_view text) {
    if (text.size() >= write_piece) {
      flush();
      sink_(text);
      return;
    }
    buffer_ += text;
    if (buffer_.size() >= write_piece) flush();
  }
  void flush() {
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
  }

 private:
  const TextSink& sink_;
  std::string buffer_;
};

}  // namespace

bool uses_placeholders(std::string_view golden, const Placeholders& placeholders) {
  PlaceholderScan scan(placeholders);
  scan.feed(golden);
  return scan.found();
}

bool uses_placeholders(const TextSource& golden, const Placeholders& placeholders) {
  PlaceholderScan scan(placeholders);
  std::string buffer;
  for (std::size_t at = 0; at < golden.size(); at += source_chunk)
    scan.feed(golden.read(at, source_chunk, buffer));
  return scan.found();
}

bool line_matches(std::string_view golden_line, std::string_view actual_line, const Placeholders& placeholders) {
  return LinePattern(golden_line, placeholders).matches(actual_line);
}

bool text_matches(std::string_view golden, std::string_view actual, const Placeholders& placeholders) {
  // Up to the first `...`, line by line.
  std::size_t g = 0, a = 0;
  while (g < golden.size()) {
    const Line line = line_at(golden, g);
    if (is_any_lines(line.text)) break;
    if (a >= actual.size() || !lines_match(line, line_at(actual, a), placeholders)) return false;
    g = line.end;
    a = line_at(actual, a).end;
  }
  if (g >= golden.size()) return a >= actual.size();
  // Each run of lines between two `...` lines where it first ends: what follows can take
  // anything before its own start.
  std::size_t run_start = std::string_view::npos;
  while (g < golden.size()) {
    const Line line = line_at(golden, g);
    if (!is_any_lines(line.text)) {
      if (run_start == std::string_view::npos) run_start = g;
    } else if (run_start != std::string_view::npos) {
      a = run_end(golden, run_start, g, actual, a, placeholders);
      if (a == std::string_view::npos) return false;
      run_start = std::string_view::npos;
    }
    g = line.end;
  }
  if (run_start == std::string_view::npos) return true;
  // The lines after the last `...` match the last as many actual lines.
  const std::size_t count = count_lines(golden, run_start, golden.size());
  std::size_t start = actual.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (start <= a) return false;
    start = line_before(actual, start, a).start;
  }
  for (g = run_start; g < golden.size();) {
    const Line line = line_at(golden, g), other = line_at(actual, start);
    if (!lines_match(line, other, placeholders)) return false;
    g = line.end;
    start = other.end;
  }
  return true;
}

std::vector<AlignedPiece> align_lines(std::string_view golden, std::string_view actual,
                                      const Placeholders& placeholders) {
  PieceList out;
  // A golden line that matches the actual line at the same end can always be paired with it.
  std::size_t g_begin = 0, a_begin = 0;
  while (g_begin < golden.size() && a_begin < actual.size()) {
    const Line g = line_at(golden, g_begin), a = line_at(actual, a_begin);
    if (is_any_lines(g.text) || !lines_match(g, a, placeholders)) break;
    out.keep(golden, g);
    g_begin = g.end;
    a_begin = a.end;
  }
  std::size_t g_end = golden.size(), a_end = actual.size();
  while (g_end > g_begin && a_end > a_begin) {
    const Line g = line_before(golden, g_end, g_begin), a = line_before(actual, a_end, a_begin);
    if (is_any_lines(g.text) || !lines_match(g, a, placeholders)) break;
    g_end = g.start;
    a_end = a.start;
  }
  const std::size_t n = count_lines(golden, g_begin, g_end), m = count_lines(actual, a_begin, a_end);
  // Without lines on one side there is nothing to choose: the `...` lines stay, and the actual
  // lines are written.
  if (n == 0 || m == 0 || (n + 1) * (m + 1) > max_alignment_cells) {
    for (std::size_t at = g_begin; at < g_end;) {
      const Line line = line_at(golden, at);
      if (is_any_lines(line.text)) out.keep(golden, line);
      at = line.end;
    }
    for (std::size_t at = a_begin; at < a_end;) {
      const Line line = line_at(actual, at);
      out.insert(actual, line);
      at = line.end;
    }
  } else {
    align_middle(golden, line_starts(golden, g_begin, g_end), actual, line_starts(actual, a_begin, a_end),
                 placeholders, out);
  }
  for (std::size_t at = g_end; at < golden.size();) {
    const Line line = line_at(golden, at);
    out.keep(golden, line);
    at = line.end;
  }
  return out.finish();
}

TextPieces shown_text_of(const std::vector<AlignedPiece>& pieces) {
  TextPieces shown;
  for (const AlignedPiece& piece : pieces) shown.append(piece.text);
  return shown;
}

void write_updated(const std::vector<AlignedPiece>& pieces, const Placeholders& placeholders,
                   const TextSink& sink) {
  const GoldenLineWriter lines(placeholders);
  PieceWriter out(sink);
  for (const AlignedPiece& piece : pieces) {
    if (piece.from_golden) {
      out.write(piece.text);
      continue;
    }
    for (std::size_t at = 0; at < piece.text.size();) {
      const Line line = line_at(piece.text, at);
      lines.append(out.buffer(), line.text);
      if (line.ended) out.buffer() += '\n';
      if (out.buffer().size() >= write_piece) out.flush();
      at = line.end;
    }
  }
  out.flush();
}

void write_golden_text(std::string_view actual, const Placeholders& placeholders, const TextSink& sink) {
  write_updated({{actual, false}}, placeholders, sink);
}

MatchedTexts align_texts(std::string_view golden, std::string_view actual, const Placeholders& placeholders) {
  const std::vector<AlignedPiece> pieces = align_lines(golden, actual, placeholders);
  MatchedTexts texts;
  for (const AlignedPiece& piece : pieces) texts.shown += piece.text;
  write_updated(pieces, placeholders, [&](std::string_view piece) { texts.updated += piece; });
  return texts;
}

std::string crlf_as_lf(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result += text[i];
  return result;
}

}  // namespace runner::golden
