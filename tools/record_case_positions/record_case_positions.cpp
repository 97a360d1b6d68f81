// Records where each registered case's name stands in a suite source file.
//
//   record_case_positions <source file> <path as recorded> <output header>
//
// A registration mark (RUNNER_TEST, RUNNER_TEST_RESULT, RUNNER_BENCH) counts when it starts a
// line, leading blanks allowed; the case name follows its opening parenthesis. The header it
// writes defines namespace runner_case_positions, which the marks in runner/run/register.h read.

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view marks[] = {"RUNNER_TEST_RESULT(", "RUNNER_TEST(", "RUNNER_BENCH("};

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string escape_for_cpp_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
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
  std::ostringstream body;
  std::set<std::string> seen;
  std::string line;
  for (std::size_t line_number = 1; std::getline(source, line); ++line_number) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    std::string_view rest = std::string_view(line).substr(first);
    for (std::string_view mark : marks) {
      if (!rest.starts_with(mark)) continue;
      std::size_t name_start = first + mark.size();
      std::size_t name_end = name_start;
      while (name_end < line.size() && is_identifier_char(line[name_end])) ++name_end;
      if (name_end == name_start) break;
      std::string name = line.substr(name_start, name_end - name_start);
      if (!seen.insert(name).second) {
        std::cerr << argv[1] << ":" << line_number << ": case " << name << " registered twice\n";
        return 1;
      }
      body << "inline constexpr ::runner::SourcePosition " << name << "{" << line_number << ", "
           << name_start + 1 << ", " << line_number << ", " << name_end + 1 << "};\n";
      break;
    }
  }
  std::ostringstream header;
  header << "// Generated from " << argv[2] << " by record_case_positions; do not edit.\n"
         << "#pragma once\n\n#include <string_view>\n\n#include \"runner/run/case.h\"\n\n"
         << "namespace runner_case_positions {\n\n"
         << "inline constexpr std::string_view source_path = \"" << escape_for_cpp_string(argv[2])
         << "\";\n"
         << body.str() << "\n}  // namespace runner_case_positions\n";
  // Rewrite only on change, so an edit elsewhere in the suite does not rebuild its users.
  std::ifstream existing(argv[3], std::ios::binary);
  std::ostringstream old;
  old << existing.rdbuf();
  if (existing && old.str() == header.str()) return 0;
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << header.str();
  return out ? 0 : 1;
}
