// Records where each registered case's name stands in a suite source file.
//
//   record_case_positions <source file> <path as recorded> <output header>
//
// A registration mark (RUNNER_TEST, RUNNER_TEST_RESULT, RUNNER_BENCH, RUNNER_TEST_P,
// RUNNER_TEST_T, and RUNNER_TEST_F after its fixture and a comma) counts when it starts a line,
// leading blanks allowed. The case name follows its opening parenthesis on the same line, or,
// when a formatter has wrapped it, starts the next line that is not blank. Anything else after
// a mark is an error that names the line, since the build could not find the name.
//
// The header it writes defines namespace runner_case_positions: the file's path and a table of
// the names with their positions, which the marks in runner/run/register.h look up by name, so
// that a mark in any namespace finds its own. Its constants have internal linkage, so every
// source file of a suite has its own.

#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view marks[] = {"RUNNER_TEST_RESULT(", "RUNNER_TEST_F(", "RUNNER_TEST_P(",
                                      "RUNNER_TEST_T(",      "RUNNER_TEST(",   "RUNNER_BENCH("};
// The mark whose case name comes second, after the fixture's (possibly qualified) name.
constexpr std::string_view fixture_mark = "RUNNER_TEST_F(";

bool is_identifier_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9'); }

std::string escape_for_cpp_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

struct Position {
  std::size_t line = 0;    ///< 0-based index into the source lines
  std::size_t column = 0;  ///< 0-based
};

struct Mark {
  std::string_view text;
  Position after;  ///< just past the opening parenthesis
};

std::optional<Mark> mark_at_start(const std::string& line, std::size_t index) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const std::string_view rest = std::string_view(line).substr(first);
  for (std::string_view mark : marks)
    if (rest.starts_with(mark)) return Mark{mark, {index, first + mark.size()}};
  return std::nullopt;
}

// The first character that is not a blank at or after `from`, across lines.
std::optional<Position> next_non_blank(const std::vector<std::string>& lines, Position from) {
  for (std::size_t i = from.line; i < lines.size(); ++i) {
    const std::size_t start = i == from.line ? from.column : 0;
    const std::size_t found = lines[i].find_first_not_of(" \t\r", start);
    if (found != std::string::npos) return Position{i, found};
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: record_case_positions <source> <recorded path> <output header>\n";
    return 2;
  }
  std::ifstream source(argv[1], std::ios::binary);
  if (!source) {
    std::cerr << "record_case_positions: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(source, line);) lines.push_back(std::move(line));

  std::ostringstream body;
  std::set<std::string> seen;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const auto mark = mark_at_start(lines[index], index);
    if (!mark) continue;
    Position after = mark->after;
    if (mark->text == fixture_mark) {
      // Past the fixture's name and its comma, on the same line.
      const std::size_t comma = lines[index].find(',', after.column);
      if (comma != std::string::npos) after.column = comma + 1;
    }
    const auto name_at = next_non_blank(lines, after);
    const std::string* name_line = name_at ? &lines[name_at->line] : nullptr;
    if (!name_at || !is_identifier_start((*name_line)[name_at->column])) {
      std::cerr
          << argv[1] << ":" << index + 1 << ": error: " << mark->text
          << " must be followed by the case name, on its line or first on the next line that is not blank\n";
      return 1;
    }
    std::size_t name_end = name_at->column;
    while (name_end < name_line->size() && is_identifier_char((*name_line)[name_end])) ++name_end;
    const std::string name = name_line->substr(name_at->column, name_end - name_at->column);
    const std::size_t line_number = name_at->line + 1;
    if (!seen.insert(name).second) {
      std::cerr << argv[1] << ":" << line_number << ": error: case " << name << " registered twice\n";
      return 1;
    }
    body << "    {\"" << name << "\", {" << line_number << ", " << name_at->column + 1 << ", " << line_number << ", "
         << name_end + 1 << "}},\n";
    index = name_at->line;
  }
  std::ostringstream header;
  header << "// Generated from " << argv[2] << " by record_case_positions; do not edit.\n"
         << "#pragma once\n\n#include <string_view>\n\n#include \"runner/run/case.h\"\n\n"
         << "namespace runner_case_positions {\n\n"
         << "constexpr std::string_view source_path = \"" << escape_for_cpp_string(argv[2]) << "\";\n"
         << "constexpr ::runner::RecordedPosition recorded[] = {\n"
         << body.str() << "    {{}, {}},  // never empty\n};\n\n}  // namespace runner_case_positions\n";
  // Rewrite only on change, so an edit elsewhere in the suite does not rebuild its users.
  std::ifstream existing(argv[3], std::ios::binary);
  std::ostringstream old;
  old << existing.rdbuf();
  if (existing && old.str() == header.str()) return 0;
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << header.str();
  return out ? 0 : 1;
}
