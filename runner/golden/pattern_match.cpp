#include "runner/golden/pattern_match.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runner/golden/line_diff.h"

namespace golden {
namespace {

constexpr std::string_view any_run = "[..]";
constexpr std::string_view any_lines = "...";
// Aligning costs a table of golden by actual lines; past this many cells the lines between
// the common start and end are shown as all changed instead.
constexpr std::size_t max_alignment_cells = std::size_t{4} << 20;

struct Line {
  std::string_view text;  ///< without the line feed
  bool ended = false;     ///< a line feed follows
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  for (std::string_view line : split_lines(text)) {
    const bool ended = line.ends_with('\n');
    if (ended) line.remove_suffix(1);
    lines.push_back({line, ended});
  }
  return lines;
}

bool is_any_lines(const Line& line) { return line.text == any_lines; }

// The name of a registered placeholder written at the start of `text` as "[NAME]".
const Placeholder* placeholder_at(std::string_view text, const Placeholders& placeholders) {
  for (const Placeholder& p : placeholders)
    if (text.size() >= p.name.size() + 2 && text[0] == '[' && text.substr(1, p.name.size()) == p.name &&
        text[p.name.size() + 1] == ']')
      return &p;
  return nullptr;
}

// Backtracking over the golden line's wildcards; `failed` remembers the (golden, actual)
// positions already known not to match, so a line with many `[..]` stays polynomial.
bool match_from(std::string_view golden, std::size_t g, std::string_view actual, std::size_t a,
                const Placeholders& placeholders, std::vector<bool>& failed) {
  const std::size_t key = g * (actual.size() + 1) + a;
  if (failed[key]) return false;
  while (g < golden.size()) {
    if (golden.substr(g).starts_with(any_run)) {
      for (std::size_t end = a; end <= actual.size(); ++end)
        if (match_from(golden, g + any_run.size(), actual, end, placeholders, failed)) return true;
      failed[key] = true;
      return false;
    }
    if (const Placeholder* p = placeholder_at(golden.substr(g), placeholders)) {
      for (const std::string& spelling : p->spellings)
        if (actual.substr(a).starts_with(spelling) &&
            match_from(golden, g + p->name.size() + 2, actual, a + spelling.size(), placeholders, failed))
          return true;
      failed[key] = true;
      return false;
    }
    if (a >= actual.size() || golden[g] != actual[a]) {
      failed[key] = true;
      return false;
    }
    ++g;
    ++a;
  }
  const bool matched = a == actual.size();
  if (!matched) failed[key] = true;
  return matched;
}

bool lines_match(const Line& golden, const Line& actual, const Placeholders& placeholders) {
  if (golden.ended != actual.ended) return false;
  if (golden.text == actual.text) return true;
  if (golden.text.find('[') == std::string_view::npos) return false;
  std::vector<bool> failed((golden.text.size() + 1) * (actual.text.size() + 1), false);
  return match_from(golden.text, 0, actual.text, 0, placeholders, failed);
}

void append_line(std::string& out, const Line& line) {
  out += line.text;
  if (line.ended) out += '\n';
}

}  // namespace

bool uses_placeholders(std::string_view golden, const Placeholders& placeholders) {
  for (const Line& line : lines_of(golden)) {
    if (is_any_lines(line) || line.text.find(any_run) != std::string_view::npos) return true;
    for (std::size_t at = line.text.find('['); at != std::string_view::npos; at = line.text.find('[', at + 1))
      if (placeholder_at(line.text.substr(at), placeholders) != nullptr) return true;
  }
  return false;
}

bool line_matches(std::string_view golden_line, std::string_view actual_line, const Placeholders& placeholders) {
  return lines_match({golden_line, false}, {actual_line, false}, placeholders);
}

bool text_matches(std::string_view golden_text, std::string_view actual_text, const Placeholders& placeholders) {
  const std::vector<Line> golden = lines_of(golden_text);
  const std::vector<Line> actual = lines_of(actual_text);
  // Wildcard matching with `...` as the star: on a mismatch, let the latest `...` take one
  // more line and retry from there.
  std::size_t g = 0, a = 0;
  std::size_t star = golden.size(), star_a = 0;
  while (a < actual.size()) {
    if (g < golden.size() && is_any_lines(golden[g])) {
      star = g++;
      star_a = a;
    } else if (g < golden.size() && lines_match(golden[g], actual[a], placeholders)) {
      ++g;
      ++a;
    } else if (star < golden.size()) {
      g = star + 1;
      a = ++star_a;
    } else {
      return false;
    }
  }
  while (g < golden.size() && is_any_lines(golden[g])) ++g;
  return g == golden.size();
}

MatchedTexts align_texts(std::string_view golden_text, std::string_view actual_text,
                         const Placeholders& placeholders) {
  const std::vector<Line> golden = lines_of(golden_text);
  const std::vector<Line> actual = lines_of(actual_text);
  MatchedTexts out;
  const auto keep = [&](const Line& g) {
    append_line(out.shown, g);
    append_line(out.updated, g);
  };
  const auto insert = [&](const Line& a) {
    append_line(out.shown, a);
    append_line(out.updated, {restore_placeholders(a.text, placeholders), a.ended});
  };
  // A golden line that matches the actual line at the same end can always be paired with it.
  std::size_t begin = 0;
  while (begin < golden.size() && begin < actual.size() && !is_any_lines(golden[begin]) &&
         lines_match(golden[begin], actual[begin], placeholders))
    ++begin;
  std::size_t g_end = golden.size(), a_end = actual.size();
  while (g_end > begin && a_end > begin && !is_any_lines(golden[g_end - 1]) &&
         lines_match(golden[g_end - 1], actual[a_end - 1], placeholders)) {
    --g_end;
    --a_end;
  }
  for (std::size_t i = 0; i < begin; ++i) keep(golden[i]);
  const std::size_t n = g_end - begin, m = a_end - begin;
  if ((n + 1) * (m + 1) > max_alignment_cells) {
    for (std::size_t i = begin; i < g_end; ++i)
      if (is_any_lines(golden[i])) keep(golden[i]);
    for (std::size_t j = begin; j < a_end; ++j) insert(actual[j]);
  } else {
    // cost[i][j]: the cheapest alignment of golden[i..] with actual[j..] (within the middle). A
    // `...` line takes any number of actual lines for nothing; a golden line replaced by an
    // actual line costs less than removing one and inserting the other, so that a changed line
    // is written where its golden line stood rather than left to a nearby `...`.
    constexpr std::uint32_t replace_cost = 1, remove_cost = 2, insert_cost = 2;
    std::vector<std::uint32_t> cost((n + 1) * (m + 1));
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return cost[i * (m + 1) + j]; };
    const auto pair_cost = [&](std::size_t i, std::size_t j) {
      return lines_match(golden[begin + i], actual[begin + j], placeholders) ? 0 : replace_cost;
    };
    for (std::size_t i = n + 1; i-- > 0;) {
      for (std::size_t j = m + 1; j-- > 0;) {
        if (i == n) {
          at(i, j) = static_cast<std::uint32_t>(m - j) * insert_cost;
          continue;
        }
        if (is_any_lines(golden[begin + i])) {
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
      if (i < n && is_any_lines(golden[begin + i])) {
        if (!absorbing) keep(golden[begin + i]);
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
          keep(golden[begin + i]);
        else
          insert(actual[begin + j]);  // the golden line, replaced
        ++i;
        ++j;
      } else if (i < n && at(i, j) == at(i + 1, j) + remove_cost) {
        ++i;  // a golden line no actual line stands for: the diff shows it removed
      } else {
        insert(actual[begin + j]);
        ++j;
      }
    }
  }
  for (std::size_t i = g_end; i < golden.size(); ++i) keep(golden[i]);
  return out;
}

std::string crlf_as_lf(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result += text[i];
  return result;
}

}  // namespace golden
