#include "runner/golden/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "runner/golden/printable.h"
#include "runner/golden/shown_text.h"

namespace runner::golden {
namespace {

using Kind = LineEdit::Kind;

// Myers' greedy search on lines already reduced to numbers. Returns false when the script would
// need more than `max_changes` edits. `trace[d]` keeps, for step d, the furthest x on each
// diagonal k in [-d, d] (stored at k + d), which is all the walk back needs.
bool shortest_script(const std::vector<int>& a, const std::vector<int>& b, std::size_t offset_a,
                     std::size_t offset_b, std::size_t max_changes, std::vector<LineEdit>& out) {
  const long n = static_cast<long>(a.size());
  const long m = static_cast<long>(b.size());
  const long limit = std::min<long>(n + m, static_cast<long>(max_changes));
  std::vector<std::vector<long>> trace;
  std::vector<long> previous;  // furthest x per diagonal after step d - 1, index k + (d - 1)
  long found_d = -1;
  for (long d = 0; d <= limit && found_d < 0; ++d) {
    std::vector<long> current(static_cast<std::size_t>(2 * d + 1));
    const auto before = [&](long k) { return previous[static_cast<std::size_t>(k + d - 1)]; };
    for (long k = -d; k <= d; k += 2) {
      long x = 0;
      if (d == 0)
        x = 0;
      else if (k == -d || (k != d && before(k - 1) < before(k + 1)))
        x = before(k + 1);  // an insertion
      else
        x = before(k - 1) + 1;  // a removal
      long y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) ++x, ++y;
      current[static_cast<std::size_t>(k + d)] = x;
      if (x >= n && y >= m) found_d = d;
    }
    trace.push_back(current);
    previous = std::move(current);
  }
  if (found_d < 0) return false;

  std::vector<LineEdit> reversed;
  long x = n, y = m;
  for (long d = found_d; d > 0; --d) {
    const std::vector<long>& prior = trace[static_cast<std::size_t>(d - 1)];
    const auto at = [&](long k) { return prior[static_cast<std::size_t>(k + d - 1)]; };
    const long k = x - y;
    const bool inserted = k == -d || (k != d && at(k - 1) < at(k + 1));
    const long prior_k = inserted ? k + 1 : k - 1;
    const long prior_x = at(prior_k);
    const long prior_y = prior_x - prior_k;
    const long start_x = inserted ? prior_x : prior_x + 1;  // where the edit step ended
    while (x > start_x) {
      --x, --y;
      reversed.push_back(
          {Kind::keep, offset_a + static_cast<std::size_t>(x), offset_b + static_cast<std::size_t>(y)});
    }
    if (inserted)
      reversed.push_back({Kind::insert, offset_a + static_cast<std::size_t>(prior_x),
                          offset_b + static_cast<std::size_t>(prior_y)});
    else
      reversed.push_back({Kind::remove, offset_a + static_cast<std::size_t>(prior_x),
                          offset_b + static_cast<std::size_t>(prior_y)});
    x = prior_x, y = prior_y;
  }
  while (x > 0) {
    --x, --y;
    reversed.push_back(
        {Kind::keep, offset_a + static_cast<std::size_t>(x), offset_b + static_cast<std::size_t>(y)});
  }
  out.insert(out.end(), reversed.rbegin(), reversed.rend());
  return true;
}

// The unified-diff range "start,count": a single line is its number alone, an empty range is
// the number of the line before it.
std::string range_text(std::size_t first_index, std::size_t count) {
  if (count == 1) return std::to_string(first_index + 1);
  return std::to_string(count == 0 ? first_index : first_index + 1) + "," + std::to_string(count);
}

// One line of a diff's window: what tells it from other lines, and what shows it.
struct WindowLine {
  /// Compared: the line with its line feed; for a line longer than the shown limit, the two
  /// ends that show it followed by a hash and the size of the whole line.
  std::string key;
  std::size_t size = 0;        ///< of the line without its line feed
  std::size_t first_size = 0;  ///< bytes of `key` that hold a long line's start; 0 for a short line
  std::size_t last_size = 0;   ///< bytes after those that hold its end
  bool ended = false;          ///< a line feed ends it
};

// FNV-1a: what tells two long lines with equal ends and sizes apart.
constexpr std::uint64_t hash_start = 14695981039346656037ull;
std::uint64_t hash_bytes(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

void append_number(std::string& key, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) key += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads a text line by line from an offset, a chunk at a time.
class LineReader {
 public:
  LineReader(const TextSource& text, std::size_t offset, std::size_t shown_limit)
      : text_(text), at_(offset), limit_(shown_limit) {}
  std::size_t offset() const { return at_; }

  WindowLine next() {
    WindowLine line;
    std::string tail;  // a long line's end so far
    std::uint64_t hash = hash_start;
    const std::size_t first_size = limit_ / 2 + 1, last_size = limit_ - limit_ / 2;
    while (at_ < text_.size()) {
      if (chunk_.empty()) chunk_ = text_.read(at_, source_chunk, buffer_);
      const std::size_t feed = chunk_.find('\n');
      const std::string_view piece = chunk_.substr(0, feed);
      line.size += piece.size();
      if (line.first_size == 0) {
        line.key += piece;
        if (line.key.size() > limit_) {  // long: from now on only its ends and hash are kept
          hash = hash_bytes(hash, line.key);
          tail = line.key.substr(line.key.size() - std::min(line.key.size(), last_size));
          line.key.resize(first_size);
          line.first_size = first_size;
        }
      } else {
        hash = hash_bytes(hash, piece);
        tail += piece;
        if (tail.size() > 2 * last_size) tail.erase(0, tail.size() - last_size);
      }
      const std::size_t used = feed == std::string_view::npos ? piece.size() : feed + 1;
      chunk_.remove_prefix(used);
      at_ += used;
      if (feed != std::string_view::npos) {
        line.ended = true;
        break;
      }
    }
    if (line.first_size != 0) {
      line.last_size = std::min(tail.size(), last_size);
      line.key += std::string_view(tail).substr(tail.size() - line.last_size);
      line.key += '\0';
      append_number(line.key, hash);
      append_number(line.key, line.size);
    }
    if (line.ended) line.key += '\n';
    return line;
  }

 private:
  const TextSource& text_;
  std::size_t at_;
  std::size_t limit_;
  std::string buffer_;
  std::string_view chunk_;
};

// A line as printable shows it; a longer one than `limit` bytes keeps its start and end.
std::string shown_line(const WindowLine& line, std::size_t limit) {
  if (line.first_size == 0) return printable(std::string_view(line.key).substr(0, line.size));
  const std::string_view key = line.key;
  const ShortenedText cut = shorten(
      TextEnds{key.substr(0, line.first_size), key.substr(line.first_size, line.last_size), line.size},
      limit);
  return printable(cut.start) + left_out_marker(cut.left_out) + printable(cut.end);
}

// The lines of one text that a diff compares: `context` lines, the lines from `middle_start` to
// `middle_end` (as many as the options allow), then up to `context` more.
struct Window {
  std::vector<WindowLine> lines;
  std::size_t context_after = 0;  ///< how many of the lines follow the middle
  bool cut = false;               ///< the middle did not fit
};

Window read_window(const TextSource& text, std::size_t start, std::size_t context_before,
                   std::size_t middle_end, const UnifiedDiffOptions& options) {
  Window window;
  LineReader reader(text, start, options.max_line_bytes);
  for (std::size_t i = 0; i < context_before; ++i) window.lines.push_back(reader.next());
  std::size_t lines = 0, bytes = 0;
  while (reader.offset() < middle_end) {
    if (lines == options.window_lines || bytes >= options.window_bytes) {
      window.cut = true;
      return window;
    }
    window.lines.push_back(reader.next());
    ++lines;
    bytes += window.lines.back().key.size();
  }
  while (window.context_after < options.context && reader.offset() < text.size()) {
    window.lines.push_back(reader.next());
    ++window.context_after;
  }
  return window;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::vector<LineEdit> diff_lines(const std::vector<std::string_view>& before,
                                 const std::vector<std::string_view>& after, std::size_t max_changes) {
  std::vector<LineEdit> edits;
  std::size_t prefix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) {
    edits.push_back({Kind::keep, prefix, prefix});
    ++prefix;
  }
  std::size_t suffix = 0;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;

  // Equal lines get equal numbers, so the search compares integers.
  std::unordered_map<std::string_view, int> numbers;
  const auto numbered = [&](const std::vector<std::string_view>& lines, std::size_t end) {
    std::vector<int> out;
    for (std::size_t i = prefix; i < end; ++i)
      out.push_back(numbers.try_emplace(lines[i], static_cast<int>(numbers.size())).first->second);
    return out;
  };
  const std::vector<int> a = numbered(before, before.size() - suffix);
  const std::vector<int> b = numbered(after, after.size() - suffix);
  if (!shortest_script(a, b, prefix, prefix, max_changes, edits)) {
    for (std::size_t i = 0; i < a.size(); ++i) edits.push_back({Kind::remove, prefix + i, prefix});
    for (std::size_t i = 0; i < b.size(); ++i) edits.push_back({Kind::insert, prefix + a.size(), prefix + i});
  }
  for (std::size_t i = 0; i < suffix; ++i)
    edits.push_back({Kind::keep, before.size() - suffix + i, after.size() - suffix + i});
  return edits;
}

std::string unified_diff(std::string_view before, std::string_view after, const UnifiedDiffOptions& options) {
  return unified_diff(TextInMemory(before), TextInMemory(after), options);
}

std::string unified_diff(const TextSource& before_text, const TextSource& after_text,
                         const UnifiedDiffOptions& options) {
  // The lines both texts start with, and those they end with beyond them, are equal: only the
  // lines between, with their context, are read. What diff_lines would make of the whole texts
  // is what it makes of this window, shifted by the lines before it.
  const SharedLines shared = shared_lines(before_text, after_text);
  if (shared.start == before_text.size() && shared.start == after_text.size()) return {};
  const std::size_t middle_start = shared.start, shared_end = shared.end;
  std::size_t window_start = middle_start, context_before = 0;
  while (context_before < options.context && window_start > 0) {
    window_start = line_start(before_text, window_start - 1);
    ++context_before;
  }
  const std::size_t first_line = count_line_feeds(before_text, window_start);
  Window before_window =
      read_window(before_text, window_start, context_before, before_text.size() - shared_end, options);
  Window after_window =
      read_window(after_text, window_start, context_before, after_text.size() - shared_end, options);
  const bool cut = before_window.cut || after_window.cut;
  if (cut) {
    // Context after a cut middle would read as removed or inserted.
    before_window.lines.resize(before_window.lines.size() - before_window.context_after);
    after_window.lines.resize(after_window.lines.size() - after_window.context_after);
  }
  const std::vector<WindowLine>& before = before_window.lines;
  const std::vector<WindowLine>& after = after_window.lines;
  const auto keys = [](const std::vector<WindowLine>& lines) {
    std::vector<std::string_view> out;
    out.reserve(lines.size());
    for (const WindowLine& line : lines) out.push_back(line.key);
    return out;
  };
  const std::vector<LineEdit> edits = diff_lines(keys(before), keys(after));

  // Every line of the body, in order; only the first max_lines are kept, the others counted.
  std::string body;
  std::size_t shown = 0;
  std::size_t left_out = 0;
  const auto emit = [&](std::string line) {
    if (shown < options.max_lines) {
      body += line;
      ++shown;
    } else {
      ++left_out;
    }
  };
  const auto emit_line = [&](char mark, const WindowLine& line) {
    emit(mark + shown_line(line, options.max_line_bytes) + "\n");
    if (!line.ended) emit("\\ No newline at end of file\n");
  };

  std::size_t at = 0;
  while (at < edits.size()) {
    if (edits[at].kind == Kind::keep) {
      ++at;
      continue;
    }
    // A hunk: context before the change, then changes until a run of more than twice the
    // context of kept lines (or the end), then context after.
    const std::size_t begin = at >= options.context ? at - options.context : 0;
    std::size_t end = at;
    while (end < edits.size()) {
      std::size_t next_change = end;
      while (next_change < edits.size() && edits[next_change].kind != Kind::keep) ++next_change;
      std::size_t following = next_change;
      while (following < edits.size() && edits[following].kind == Kind::keep) ++following;
      if (following == edits.size() || following - next_change > 2 * options.context) {
        end = std::min(edits.size(), next_change + options.context);
        break;
      }
      end = following;
    }
    std::size_t before_count = 0, after_count = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (edits[i].kind != Kind::insert) ++before_count;
      if (edits[i].kind != Kind::remove) ++after_count;
    }
    emit("@@ -" + range_text(first_line + edits[begin].before, before_count) + " +" +
         range_text(first_line + edits[begin].after, after_count) + " @@\n");
    for (std::size_t i = begin; i < end; ++i) {
      const LineEdit& e = edits[i];
      if (e.kind == Kind::keep)
        emit_line(' ', before[e.before]);
      else if (e.kind == Kind::remove)
        emit_line('-', before[e.before]);
      else
        emit_line('+', after[e.after]);
    }
    at = end;
  }
  if (body.empty()) return {};
  std::string text = "--- " + options.before_label + "\n+++ " + options.after_label + "\n" + body;
  if (left_out > 0) {
    // Appended piece by piece: g++ 12 at -O3 misreads a short literal joined to a temporary
    // string as an overlapping copy (-Wrestrict).
    text += '[';
    text += std::to_string(left_out);
    text += left_out == 1 ? " more line" : " more lines";
    text += " of the difference not shown]\n";
  }
  if (cut) {
    text += "[the texts differ further: only ";
    text += std::to_string(options.window_lines);
    text += " lines or ";
    text += std::to_string(options.window_bytes);
    text += " bytes of each from the first difference on were compared]\n";
  }
  return text;
}

}  // namespace runner::golden
