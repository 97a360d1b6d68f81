/*
 * Sorts the lines of a test report into results, output blocks and the rest. `current` holds the
 * name of the open block and is empty outside one; a heading or section line closes that block
 * before anything else happens.
 */
#include "tests/support/pretty_report.h"

#include <regex>

#include "tests/support/lines.h"

namespace test_support {
namespace {

// A "failures (...):" line ends a block too, but only a plain "failures:" starts the collecting of
// failure_blocks.
bool is_section_heading(const std::string& line) {
  return line == "successes:" || line == "failures:" ||
         (line.starts_with("failures (") && line.ends_with("):"));
}

}  // namespace

PrettyReport parse_pretty_report(const std::string& report) {
  PrettyReport parsed;
  static const std::regex heading("^---- (.*) stdout ----$");
  static const std::regex result("^test (.*?) \\.\\.\\. (.*)$");
  std::string current;
  bool in_failures = false;
  const auto close_block = [&](bool by_section) {
    if (current.empty()) return;
    std::string& text = parsed.blocks[current];
    // Drops the section's own line feed: "a\n\n" becomes "a\n".
    if (by_section && text.ends_with("\n\n")) text.pop_back();
    if (in_failures) parsed.failure_blocks[current] = text;
    current.clear();
  };
  for (const std::string& line : lines_of(report)) {
    std::smatch match;
    if (std::regex_match(line, match, heading)) {
      close_block(false);
      current = match[1];
      // Creates the entry, so a case that printed nothing still has a block.
      parsed.blocks[current];
    } else if (is_section_heading(line)) {
      close_block(true);
      in_failures = line == "failures:";
      parsed.other_lines.push_back(line);
    } else if (!current.empty()) {
      parsed.blocks[current] += line + "\n";
    } else {
      parsed.other_lines.push_back(line);
      // emplace keeps the first result when a name repeats.
      if (std::regex_match(line, match, result)) parsed.results.emplace(match[1], match[2]);
    }
  }
  close_block(false);
  return parsed;
}

std::map<std::string, std::string> trimmed_blocks(std::map<std::string, std::string> blocks) {
  for (auto& [name, text] : blocks)
    while (text.ends_with("\n\n")) text.pop_back();
  return blocks;
}

}  // namespace test_support
