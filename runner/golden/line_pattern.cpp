#include "runner/golden/line_pattern.h"

#include <algorithm>

#include "runner/golden/text_search.h"

namespace runner::golden {
namespace {

constexpr std::string_view any_run = "[..]";
constexpr std::string_view escaped_any_run = "[[..]]";
constexpr std::string_view any_lines_line = "...";
// `[=[NAME]=]`: the placeholder between the plain texts `[` and `]`, which `[[NAME]]` (the
// escape) cannot say.
constexpr std::string_view bracketed_open = "[=";
constexpr std::string_view bracketed_close = "=]";

// A line of backslashes and `...`: one backslash is the escape, the rest are the line.
bool is_escaped_any_lines(std::string_view line) {
  if (!line.ends_with(any_lines_line) || line.size() == any_lines_line.size()) return false;
  return line.find_first_not_of('\\') == line.size() - any_lines_line.size();
}

// Whether `text` starts with `[NAME]` (or, `escaped`, with `[[NAME]]`) for a registered name.
bool starts_with_name(std::string_view text, std::string_view name, bool escaped) {
  const std::size_t brackets = escaped ? 2 : 1;
  if (text.size() < name.size() + 2 * brackets) return false;
  for (std::size_t i = 0; i < brackets; ++i)
    if (text[i] != '[' || text[brackets + name.size() + i] != ']') return false;
  return text.substr(brackets, name.size()) == name;
}

const Placeholder* name_at(std::string_view text, const Placeholders& placeholders, bool escaped) {
  for (const Placeholder& p : placeholders)
    if (starts_with_name(text, p.name, escaped)) return &p;
  return nullptr;
}

// Whether `text` starts with `[=[NAME]=]` for a registered name.
const Placeholder* bracketed_name_at(std::string_view text, const Placeholders& placeholders) {
  if (!text.starts_with(bracketed_open)) return nullptr;
  const Placeholder* named = name_at(text.substr(bracketed_open.size()), placeholders, false);
  if (named == nullptr ||
      !text.substr(bracketed_open.size() + named->name.size() + 2).starts_with(bracketed_close))
    return nullptr;
  return named;
}

// Where the next match of a pattern that is not empty starts, at `from` or later; npos if none.
std::size_t next_pattern_match(const text::LinearRegex& pattern, std::string_view actual, std::size_t from) {
  for (auto found = pattern.find(actual, from); found; found = pattern.find(actual, found->first + 1))
    if (found->second > found->first) return found->first;
  return std::string_view::npos;
}

}  // namespace

bool is_any_lines(std::string_view golden_line) { return golden_line == any_lines_line; }

bool is_plain_line(std::string_view golden_line) {
  return golden_line.find('[') == std::string_view::npos && !golden_line.ends_with(any_lines_line);
}

bool valid_placeholder_name(std::string_view name) {
  return !name.empty() && name != ".." && name.find_first_of("[]\n") == std::string_view::npos;
}

LinePattern::LinePattern(std::string_view line, const Placeholders& placeholders) {
  if (is_any_lines(line)) {
    any_lines_ = true;
    return;
  }
  if (is_escaped_any_lines(line)) {
    segments_.push_back({{{line.substr(1)}}, 0, line.substr(1)});
    return;
  }
  Segment segment;
  // Plain text split by escapes is joined, so that a segment without placeholders is one
  // text that a linear search can look for.
  const auto close_segment = [&] {
    std::vector<Piece> pieces;
    std::vector<std::string_view> plain;
    const auto join_plain = [&] {
      if (plain.size() == 1) {
        pieces.push_back({plain[0]});
      } else if (plain.size() > 1) {
        std::string& joined = joined_.emplace_back();
        for (const std::string_view text : plain) joined += text;
        pieces.push_back({joined});
      }
      plain.clear();
    };
    for (const Piece& piece : segment.pieces) {
      if (piece.placeholder == nullptr) {
        plain.push_back(piece.text);
        continue;
      }
      join_plain();
      pieces.push_back(piece);
      ++segment.names;
    }
    join_plain();
    segment.pieces = std::move(pieces);
    if (segment.names == 0 && !segment.pieces.empty()) segment.literal = segment.pieces[0].text;
    segments_.push_back(std::move(segment));
    segment = {};
  };
  std::size_t plain_start = 0;
  const auto plain_until = [&](std::size_t end) {
    if (end > plain_start) segment.pieces.push_back({line.substr(plain_start, end - plain_start)});
  };
  std::size_t at = line.find('[');
  while (at != std::string_view::npos) {
    const std::string_view rest = line.substr(at);
    std::size_t taken = 0;
    if (const Placeholder* bracketed = bracketed_name_at(rest, placeholders)) {
      plain_until(at);
      segment.pieces.push_back({rest.substr(0, 1)});
      segment.pieces.push_back({{}, bracketed});
      segment.pieces.push_back({rest.substr(bracketed_open.size() + bracketed->name.size() + 2 + 1, 1)});
      taken = bracketed_open.size() + bracketed->name.size() + 2 + bracketed_close.size();
    } else if (rest.starts_with(escaped_any_run)) {
      plain_until(at);
      segment.pieces.push_back({rest.substr(1, any_run.size())});
      taken = escaped_any_run.size();
    } else if (const Placeholder* escaped = name_at(rest, placeholders, true)) {
      plain_until(at);
      segment.pieces.push_back({rest.substr(1, escaped->name.size() + 2)});
      taken = escaped->name.size() + 4;
    } else if (rest.starts_with(any_run)) {
      plain_until(at);
      close_segment();
      taken = any_run.size();
    } else if (const Placeholder* named = name_at(rest, placeholders, false)) {
      plain_until(at);
      segment.pieces.push_back({{}, named});
      taken = named->name.size() + 2;
    }
    if (taken == 0) {
      at = line.find('[', at + 1);
    } else {
      plain_start = at + taken;
      at = line.find('[', plain_start);
    }
  }
  plain_until(line.size());
  close_segment();
}

std::vector<std::size_t> LinePattern::ends_from(const Segment& segment, std::string_view actual,
                                                std::size_t start) const {
  // Every place the pieces so far can end: a placeholder's spellings may be prefixes of one
  // another, so more than one can.
  std::vector<std::size_t> ends{start}, next;
  for (const Piece& piece : segment.pieces) {
    next.clear();
    for (const std::size_t at : ends) {
      const std::string_view rest = actual.substr(at);
      if (piece.placeholder == nullptr) {
        if (rest.starts_with(piece.text)) next.push_back(at + piece.text.size());
        continue;
      }
      if (piece.placeholder->pattern) {
        // The match that starts here, as updates name it; never an empty one.
        const auto found = piece.placeholder->pattern->find(actual, at);
        if (found && found->first == at && found->second > at) next.push_back(found->second);
        continue;
      }
      for (const std::string& spelling : piece.placeholder->spellings)
        if (rest.starts_with(spelling)) next.push_back(at + spelling.size());
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    ends.swap(next);
    if (ends.empty()) break;
  }
  return ends;
}

std::size_t LinePattern::earliest_end(const Segment& segment, std::string_view actual,
                                      std::size_t from) const {
  if (segment.names == 0) {
    const std::size_t found = find_text(actual, segment.literal, from);
    return found == std::string_view::npos ? found : found + segment.literal.size();
  }
  // Places where the first piece occurs are the only starts worth trying; a later start ends
  // no earlier than it plus the fewest bytes the segment takes.
  std::size_t fewest = 0;
  for (const Piece& piece : segment.pieces) {
    if (piece.placeholder == nullptr) {
      fewest += piece.text.size();
    } else {
      std::size_t shortest = std::string_view::npos;
      for (const std::string& spelling : piece.placeholder->spellings)
        shortest = std::min(shortest, spelling.size());
      fewest += shortest == std::string_view::npos ? 0 : shortest;
    }
  }
  const Piece& first = segment.pieces.front();
  // Where each spelling of a leading placeholder next occurs, each searched for afresh only
  // once the search has passed it.
  std::vector<std::size_t> next_spelling;
  std::vector<bool> searched;
  if (first.placeholder != nullptr) {
    next_spelling.assign(first.placeholder->spellings.size(), 0);
    searched.assign(next_spelling.size(), false);
  }
  const auto next_start = [&](std::size_t at) {
    if (first.placeholder == nullptr) return find_text(actual, first.text, at);
    if (first.placeholder->pattern) return next_pattern_match(*first.placeholder->pattern, actual, at);
    std::size_t nearest = std::string_view::npos;
    for (std::size_t i = 0; i < next_spelling.size(); ++i) {
      if (!searched[i] || (next_spelling[i] != std::string_view::npos && next_spelling[i] < at)) {
        next_spelling[i] = find_text(actual, first.placeholder->spellings[i], at);
        searched[i] = true;
      }
      nearest = std::min(nearest, next_spelling[i]);
    }
    return nearest;
  };
  std::size_t best = std::string_view::npos;
  for (std::size_t start = next_start(from); start != std::string_view::npos; start = next_start(start + 1)) {
    if (best != std::string_view::npos && start + fewest >= best) break;
    const std::vector<std::size_t> ends = ends_from(segment, actual, start);
    if (!ends.empty()) best = std::min(best, ends.front());
  }
  return best;
}

bool LinePattern::ends_line(const Segment& segment, std::string_view actual, std::size_t from) const {
  if (segment.names == 0)
    return actual.size() - from >= segment.literal.size() && actual.ends_with(segment.literal);
  // A pattern's matches have no sizes to try: each start that can begin the segment is.
  if (std::any_of(segment.pieces.begin(), segment.pieces.end(),
                  [](const Piece& piece) { return piece.placeholder != nullptr && piece.placeholder->pattern; })) {
    for (std::size_t start = from; start <= actual.size(); ++start) {
      const std::vector<std::size_t> ends = ends_from(segment, actual, start);
      if (std::binary_search(ends.begin(), ends.end(), actual.size())) return true;
    }
    return false;
  }
  // Each length the segment can take gives the one start from which it could end the line.
  std::vector<std::size_t> sizes{0}, next;
  for (const Piece& piece : segment.pieces) {
    next.clear();
    for (const std::size_t size : sizes) {
      if (piece.placeholder == nullptr) {
        next.push_back(size + piece.text.size());
        continue;
      }
      for (const std::string& spelling : piece.placeholder->spellings) next.push_back(size + spelling.size());
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    sizes.swap(next);
  }
  for (const std::size_t size : sizes) {
    if (size > actual.size() - from) break;
    const std::vector<std::size_t> ends = ends_from(segment, actual, actual.size() - size);
    if (std::binary_search(ends.begin(), ends.end(), actual.size())) return true;
  }
  return false;
}

bool LinePattern::matches(std::string_view actual) const {
  if (any_lines_) return false;
  const Segment& first = segments_.front();
  if (segments_.size() == 1) {
    if (first.names == 0) return actual == first.literal;
    const std::vector<std::size_t> ends = ends_from(first, actual, 0);
    return std::binary_search(ends.begin(), ends.end(), actual.size());
  }
  // Between two `[..]` the earliest end of a segment is always best: what follows it can take
  // anything before its own start.
  std::size_t at = 0;
  if (first.names == 0) {
    if (!actual.starts_with(first.literal)) return false;
    at = first.literal.size();
  } else {
    const std::vector<std::size_t> ends = ends_from(first, actual, 0);
    if (ends.empty()) return false;
    at = ends.front();
  }
  for (std::size_t i = 1; i + 1 < segments_.size(); ++i) {
    at = earliest_end(segments_[i], actual, at);
    if (at == std::string_view::npos) return false;
  }
  return ends_line(segments_.back(), actual, at);
}

PlaceholderScan::PlaceholderScan(const Placeholders& placeholders) {
  tokens_.emplace_back(any_run);
  for (const Placeholder& p : placeholders) tokens_.push_back("[" + p.name + "]");
  for (const std::string& token : tokens_) longest_ = std::max(longest_, token.size());
}

void PlaceholderScan::look_for_tokens(std::string_view text) {
  for (const std::string& token : tokens_)
    if (find_text(text, token) != std::string_view::npos) found_ = true;
}

void PlaceholderScan::feed(std::string_view piece) {
  if (found_) return;
  // A token may span the end of what was fed before and the start of this piece.
  if (!carry_.empty()) look_for_tokens(carry_ + std::string(piece.substr(0, longest_ - 1)));
  look_for_tokens(piece);
  carry_ += piece.substr(piece.size() - std::min(piece.size(), longest_ - 1));
  carry_.erase(0, carry_.size() - std::min(carry_.size(), longest_ - 1));
  // Lines: only the start of each is looked at, until it can no longer be a `...` line.
  for (std::size_t at = 0; at < piece.size(); ++at) {
    if (!may_be_dots_) {
      at = piece.find('\n', at);
      if (at == std::string_view::npos) break;
    }
    const char c = piece[at];
    if (c == '\n') {
      if (may_be_dots_ && dots_ == any_lines_line.size()) found_ = true;
      may_be_dots_ = true;
      dots_ = 0;
    } else if (c == '\\' && dots_ == 0) {
      continue;
    } else if (c == '.' && dots_ < any_lines_line.size()) {
      ++dots_;
    } else {
      may_be_dots_ = false;
    }
  }
}

bool PlaceholderScan::found() {
  if (may_be_dots_ && dots_ == any_lines_line.size()) found_ = true;
  return found_;
}

GoldenLineWriter::GoldenLineWriter(const Placeholders& placeholders) : placeholders_(placeholders) {
  for (const Placeholder& p : placeholders)
    for (const std::string& spelling : p.spellings) {
      spellings_.push_back({spelling, p.name});
      may_start_[static_cast<unsigned char>(spelling[0])] = true;
    }
  std::stable_sort(spellings_.begin(), spellings_.end(),
                   [](const Spelling& a, const Spelling& b) { return a.text.size() > b.text.size(); });
  may_start_[static_cast<unsigned char>('[')] = true;
}

void GoldenLineWriter::append(std::string& out, std::string_view line) const {
  if (is_any_lines(line) || is_escaped_any_lines(line)) {
    out += '\\';
    out += line;
    return;
  }
  // Whether the last byte written is a plain `[`: a placeholder written right after it and
  // followed by `]` would read as the escape `[[NAME]]`, so there the three are written as
  // `[=[NAME]=]`. A placeholder after a plain `[=` and before `=]` would read as that form, so
  // there the text stays as it is.
  bool after_bracket = false;
  // Writes `[NAME]` for the text that ends at `end`, unless it must stay as it is (false); the
  // `]` after it is taken too (`taken_bracket`) when it is written as `[=[NAME]=]`.
  const auto write_name = [&](std::string_view name, std::size_t end, bool& taken_bracket) {
    const bool bracket_follows = end < line.size() && line[end] == ']';
    if (after_bracket && bracket_follows) {
      out.pop_back();
      out += bracketed_open;
      out += '[';
      out += name;
      out += ']';
      out += bracketed_close;
      taken_bracket = true;
    } else if (out.ends_with(bracketed_open) && line.substr(end).starts_with(bracketed_close)) {
      return false;
    } else {
      out += '[';
      out += name;
      out += ']';
    }
    after_bracket = false;
    return true;
  };
  // What the patterns match is written as their names, as a comparison reads them.
  const std::vector<PatternMatch> matches = pattern_matches(line, placeholders_);
  auto match = matches.begin();
  std::size_t at = 0;
  while (at < line.size()) {
    while (match != matches.end() && match->begin < at) ++match;
    bool taken_bracket = false;
    if (match != matches.end() && match->begin == at && write_name(match->by->name, match->end, taken_bracket)) {
      at = match->end + (taken_bracket ? 1 : 0);
      continue;
    }
    const std::size_t plain_limit = match != matches.end() && match->begin > at ? match->begin : line.size();
    std::size_t plain_end = at;
    while (plain_end < plain_limit && !may_start_[static_cast<unsigned char>(line[plain_end])]) ++plain_end;
    if (plain_end > at) {
      out += line.substr(at, plain_end - at);
      after_bracket = false;
      at = plain_end;
      if (at == line.size()) break;
      if (at == plain_limit) continue;  // a match starts here
    }
    const std::string_view rest = line.substr(at);
    std::size_t taken = 0;
    for (const Spelling& s : spellings_) {
      if (!rest.starts_with(s.text)) continue;
      if (write_name(s.name, at + s.text.size(), taken_bracket)) taken = s.text.size() + (taken_bracket ? 1 : 0);
      break;
    }
    if (taken == 0 && rest[0] == '[') {
      if (rest.starts_with(any_run)) {
        taken = any_run.size();
      } else if (const Placeholder* named = name_at(rest, placeholders_, false)) {
        taken = named->name.size() + 2;
      }
      if (taken != 0) {
        out += '[';
        out += rest.substr(0, taken);
        out += ']';
      }
    }
    if (taken == 0) {
      out += rest[0];
      after_bracket = rest[0] == '[';
      taken = 1;
    } else {
      after_bracket = false;
    }
    at += taken;
  }
}

}  // namespace runner::golden
