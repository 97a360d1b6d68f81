/*
 * Keeps a list of placeholders per thread, works out the spellings a path may take in output, and
 * turns printed text back into golden text. A case registers its names here, and the functions
 * that search or restore text take the list as an argument. Two orders matter throughout:
 * spellings stand longest first, and patterns stand in order of registration, which settles ties
 * between them.
 */
#include "runner/golden/placeholders.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/thread_local_object.h"
#include "runner/golden/golden_part.h"
#include "runner/golden/pattern_match.h"

namespace runner::golden {
namespace {

std::string replaced(std::string_view text, char from, char to) {
  std::string result(text);
  std::replace(result.begin(), result.end(), from, to);
  return result;
}

std::string doubled_backslashes(std::string_view text) {
  std::string result;
  for (const char c : text) {
    result += c;
    if (c == '\\') result += '\\';
  }
  return result;
}

bool has_drive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':';
}

void sort_longest_first(std::vector<std::string>& spellings) {
  // Equal lengths fall back to alphabetical order so that duplicates end up side by side, as
  // std::unique needs.
  std::sort(spellings.begin(), spellings.end(),
            [](const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() > b.size() : a < b; });
  spellings.erase(std::unique(spellings.begin(), spellings.end()), spellings.end());
  std::erase_if(spellings, [](const std::string& s) { return s.empty(); });
}

Placeholders& thread_placeholders() {
  return platform::thread_local_object([] { return Placeholders{}; });
}

}  // namespace

std::vector<std::string> path_spellings(std::string_view path) {
  std::string base(path);
  if (base.starts_with("\\\\?\\")) base.erase(0, 4);
  std::vector<std::string> roots{base};
  // Wine shows the host's root directory as drive Z:, and a Windows tool may print either.
  if (base.starts_with('/')) roots.push_back("Z:" + base);
  // A bare `Z:` is left out, since cutting off the drive would leave an empty root.
  if (has_drive(base) && (base[0] == 'Z' || base[0] == 'z') && base.size() > 2) roots.push_back(base.substr(2));
  std::vector<std::string> spellings;
  for (std::string root : roots) {
    // Two passes give both cases of the drive letter. For a root without a drive the second pass
    // repeats the first, and sort_longest_first drops the copies.
    for (int letter_case = 0; letter_case < 2; ++letter_case) {
      if (has_drive(root))
        root[0] = static_cast<char>(letter_case == 0 ? std::toupper(static_cast<unsigned char>(root[0]))
                                                     : std::tolower(static_cast<unsigned char>(root[0])));
      const std::string forward = replaced(root, '\\', '/');
      const std::string backward = replaced(root, '/', '\\');
      spellings.push_back(root);
      spellings.push_back(forward);
      spellings.push_back(backward);
      spellings.push_back(doubled_backslashes(root));
      spellings.push_back(doubled_backslashes(backward));
    }
  }
  sort_longest_first(spellings);
  return spellings;
}

void add_case_placeholder(std::string name, std::vector<std::string> spellings) {
  attach_golden_part();
  sort_longest_first(spellings);
  Placeholders& placeholders = thread_placeholders();
  std::erase_if(placeholders, [&](const Placeholder& p) { return p.name == name; });
  placeholders.push_back({std::move(name), std::move(spellings)});
}

void add_case_pattern(std::string name, text::LinearRegex pattern) {
  attach_golden_part();
  Placeholders& placeholders = thread_placeholders();
  // A name has either spellings or a pattern, so registering one removes the other. The
  // replacement goes to the end of the list, where it loses ties to patterns registered before it.
  std::erase_if(placeholders, [&](const Placeholder& p) { return p.name == name; });
  placeholders.push_back({std::move(name), {}, std::move(pattern)});
}

bool has_patterns(const Placeholders& placeholders) {
  return std::any_of(placeholders.begin(), placeholders.end(), [](const Placeholder& p) { return p.pattern.has_value(); });
}

std::vector<PatternMatch> pattern_matches(std::string_view line, const Placeholders& placeholders) {
  std::vector<PatternMatch> matches;
  if (!has_patterns(placeholders)) return matches;
  std::size_t at = 0;
  while (at <= line.size()) {
    // Begins one past the last possible position, so whichever match is found first replaces it;
    // `by` stays null when there is none.
    PatternMatch first{line.size() + 1, 0, nullptr};
    for (const Placeholder& p : placeholders) {
      if (!p.pattern) continue;
      const auto found = p.pattern->find(line, at);
      // The strict `<` leaves ties to the earlier pattern. Skipping empty matches also makes `at`
      // move forward each round: with patterns `id-[0-9]+` and `[0-9]+`, the line `id-12 and 7`
      // takes it from 0 to 5, then to 11.
      if (found && found->second > found->first && found->first < first.begin) first = {found->first, found->second, &p};
    }
    if (first.by == nullptr) break;
    // `by` points into `placeholders`, so the result is usable only while that vector lives and
    // stays unchanged.
    matches.push_back(first);
    at = first.end;
  }
  return matches;
}

const Placeholders& case_placeholders() { return thread_placeholders(); }

void clear_case_placeholders() { thread_placeholders().clear(); }

std::string restore_placeholders(std::string_view text, const Placeholders& placeholders) {
  std::string golden;
  write_golden_text(text, placeholders, [&](std::string_view piece) { golden += piece; });
  return golden;
}

}  // namespace runner::golden
