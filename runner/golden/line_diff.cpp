#include "runner/golden/line_diff.h"

#include <algorithm>
#include <unordered_map>

#include "runner/golden/printable.h"
#include "runner/golden/shown_text.h"

namespace golden {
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

// A line as printable shows it; a longer one than `limit` bytes keeps its start and end.
std::string shown_line(std::string_view line, std::size_t limit) {
  const ShortenedText cut = shorten(line, limit);
  std::string shown = printable(cut.start);
  if (cut.left_out == 0) return shown;
  shown += left_out_marker(cut.left_out);
  shown += printable(cut.end);
  return shown;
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

std::string unified_diff(std::string_view before_text, std::string_view after_text,
                         const UnifiedDiffOptions& options) {
  const std::vector<std::string_view> before = split_lines(before_text);
  const std::vector<std::string_view> after = split_lines(after_text);
  const std::vector<LineEdit> edits = diff_lines(before, after);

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
  const auto emit_line = [&](char mark, std::string_view line) {
    const bool has_line_feed = line.ends_with('\n');
    if (has_line_feed) line.remove_suffix(1);
    emit(mark + shown_line(line, options.max_line_bytes) + "\n");
    if (!has_line_feed) emit("\\ No newline at end of file\n");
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
    emit("@@ -" + range_text(edits[begin].before, before_count) + " +" +
         range_text(edits[begin].after, after_count) + " @@\n");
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
  return text;
}

}  // namespace golden
