/*
 * Builds the runner's help page as one string. render_help writes the usage line, one block per
 * visible row of the option table, fixed prose and the list of attributes, in that order. Each
 * row's description goes through wrap_description, which cuts it at the stored line breaks and
 * refills every piece with the words that split_words finds. Nothing is kept between calls: the
 * helpers append to the caller's string. Widths are counted in bytes, not in display columns.
 */
#include "runner/cli/help_text.h"

#include <algorithm>
#include <array>

#include "runner/cli/environment.h"
#include "runner/cli/options.h"

namespace runner {
namespace {

// Byte length of the Unicode white-space character that starts at `at`, or 0.
std::size_t white_space_length(std::string_view text, std::size_t at) {
  // Past the end this gives 0, which matches none of the tests below, so a sequence cut off by the
  // end of the text counts as word bytes and nothing is read out of bounds.
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
  };
  const unsigned b0 = byte(0);
  if (b0 == ' ' || (b0 >= '\t' && b0 <= '\r')) return 1;
  if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // NEL, NBSP
  if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;    // U+1680
  if (b0 == 0xE2 && byte(1) == 0x80) {
    const unsigned b2 = byte(2);
    // 80 to 8A are U+2000 to U+200A; the others are U+2028, U+2029 and U+202F. The zero width
    // space U+200B (8B) is left out, as Unicode does not class it as white space.
    if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) return 3;
  }
  if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  return 0;
}

struct AttributeEntry {
  std::string_view mark;
  std::vector<std::string_view> explanation;
};

// The marks as a suite source writes them (runner/run/register.h).
std::vector<AttributeEntry> attribute_entries() {
  return {
      {"RUNNER_TEST(name)",
       {"Indicates a function is a test to be run. This function", "takes no arguments."}},
      {"RUNNER_BENCH(name, harness)",
       {"Indicates a function is a benchmark to be run. This",
        "function takes one argument (runner::BenchHarness)."}},
      {"RUNNER_TEST(name, should_panic)",
       {"Makes a test (otherwise a plain RUNNER_TEST) pass only if",
        "its code raises a failure. An expected text may be given",
        "that the failure's message must contain:", "`RUNNER_TEST(name, should_panic(\"foo\"))`."}},
      {"RUNNER_TEST(name, ignore)",
       {"When applied to a function which is already attributed as a",
        "test, then the test runner will ignore these tests during",
        "normal test runs. Running with --ignored or --include-ignored will run", "these tests."}},
  };
}

// Leaves out the last line end, which render_help adds. The head of -h, --help takes 4 + 4 + 7 =
// 15 bytes, so 9 spaces lead to column 24; --include-ignored takes 8 + 18 = 26, so its description
// starts on the next line.
void append_option_row(std::string& out, const OptionRow& row) {
  const std::size_t row_start = out.size();
  out += "    ";
  if (row.short_name != '\0') {
    out += '-';
    out += row.short_name;
    out += row.long_name.empty() ? " " : ", ";
  } else {
    out += "    ";
  }
  if (!row.long_name.empty()) {
    out += "--";
    out += row.long_name;
    out += ' ';
  }
  if (row.takes_value()) out += row.hint;
  const std::size_t width = out.size() - row_start;
  // Strictly less: a head that just fills the column would leave no gap, so it too moves its
  // description to a new line.
  if (width < help_description_column) {
    out.append(help_description_column - width, ' ');
  } else {
    out += '\n';
    out.append(help_description_column, ' ');
  }
  bool first = true;
  for (const std::string& line : wrap_description(row.description)) {
    if (!first) {
      out += '\n';
      out.append(help_description_column, ' ');
    }
    out += line;
    first = false;
  }
}

void append_attributes(std::string& out) {
  const std::vector<AttributeEntry> entries = attribute_entries();
  std::size_t widest = 0;
  // The widest mark is `RUNNER_TEST(name, should_panic)` with 31 bytes, which puts the
  // explanations at column 40.
  for (const AttributeEntry& entry : entries) widest = std::max(widest, entry.mark.size());
  // Four spaces, the mark in backquotes padded to the widest, then " - ".
  const std::size_t indent = 4 + widest + 2 + 3;
  for (const AttributeEntry& entry : entries) {
    out += "    `";
    out += entry.mark;
    out += '`';
    out.append(widest - entry.mark.size(), ' ');
    out += " - ";
    bool first = true;
    for (std::string_view line : entry.explanation) {
      if (!first) out.append(indent, ' ');
      out += line;
      out += '\n';
      first = false;
    }
  }
}

}  // namespace

// The views point into `text` and must not outlive it. Stepping through a word byte by byte is
// sound because in valid UTF-8 a lead byte such as E2 does not occur inside another character.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  std::size_t word_start = std::string_view::npos;
  while (at < text.size()) {
    const std::size_t space = white_space_length(text, at);
    if (space == 0) {
      if (word_start == std::string_view::npos) word_start = at;
      ++at;
      continue;
    }
    if (word_start != std::string_view::npos) {
      words.push_back(text.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
    }
    at += space;
  }
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

std::vector<std::string> wrap_description(std::string_view description) {
  // Trimming the whole text first would only drop stored lines without words, which give no
  // output anyway.
  std::vector<std::string> lines;
  while (true) {
    const std::size_t end = description.find('\n');
    std::string_view stored = description.substr(0, end);
    std::string current;
    for (std::string_view word : split_words(stored)) {
      // The first word of a line goes in unchecked, which is how a word over 54 bytes gets a line
      // of its own. Later words cost one more byte for the space: 43 + 1 + 10 = 54 fits, 43 + 1 +
      // 11 does not.
      if (current.empty()) {
        current = word;
      } else if (current.size() + 1 + word.size() <= help_description_width) {
        current += ' ';
        current += word;
      } else {
        lines.push_back(std::move(current));
        current = word;
      }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    if (end == std::string_view::npos) break;
    description.remove_prefix(end + 1);
  }
  return lines;
}

std::string render_help(std::string_view program_name) {
  std::string out = "Usage: ";
  out += program_name;
  out += " [OPTIONS] [FILTERS...]\n\nOptions:\n";
  for (const OptionRow& row : visible_options()) {
    append_option_row(out, row);
    out += '\n';
  }
  // The last row has already ended its line, so these two line ends show as two empty lines.
  out += "\n\n";
  out +=
      "The FILTER string is tested against the name of all tests, and only those\n"
      "tests whose names contain the filter are run. Multiple filter strings may\n"
      "be passed, which will run all tests matching any of the filters.\n"
      "\n"
      "By default, all tests are run in parallel. This can be altered with the\n"
      "--test-threads flag when running tests (set it to 1).\n"
      "\n"
      "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
      "the tests in random order. Pass the generated \"shuffle seed\" to\n"
      "--shuffle-seed to run the tests in the same order again. Note that\n"
      "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
      "parallel.\n"
      "\n"
      "All tests have their standard output and standard error captured by default.\n";
  // The name comes from the same constant that the settling code reads, so renaming the variable
  // updates this text too.
  out += "--no-capture, or ";
  out += capture_variable;
  out += " set to a value other than \"0\", turns this off.\n";
  out +=
      "Logging is not captured by default.\n"
      "\n"
      "Test Attributes:\n"
      "\n";
  append_attributes(out);
  return out;
}

}  // namespace runner
