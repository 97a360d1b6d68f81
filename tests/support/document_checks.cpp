/*
 * Each function here writes its text to a temporary file, has python3 or xmllint read that file in
 * a separate process, and turns the exit status and output into its result. The two checkers
 * return an empty string for success, while the readers return the value they read. A reader that
 * fails yields a text in angle brackets instead of throwing, so the failure shows up in the
 * caller's comparison.
 */
#include "tests/support/document_checks.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "tests/support/program_run.h"

namespace runner::testing {
namespace {

// A document on disk for as long as the reader needs it.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the atomic counter keeps
    // files within one process apart, even across threads.
    path_ = std::filesystem::temp_directory_path() /
            ("formats-check-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader is started on it.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() {
    std::error_code ignored;
    // The overload with an error code does not throw, since an exception leaving a destructor
    // would end the test program.
    std::filesystem::remove(path_, ignored);
  }
  // Two copies would share one path, and the first to be destroyed would remove the file under the
  // other.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Through env(1), so the readers are found on the search path.
e2e::ProgramRun run_tool(std::vector<std::string> args) { return e2e::run_program("/usr/bin/env", args); }

// The system's own interpreter when there is one: version-manager shims on the search path
// cost a second per start.
std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

std::string problems_of(const e2e::ProgramRun& run, const std::string& tool) {
  if (run.exit_status == 0) return {};
  return tool + " exited with " + std::to_string(run.exit_status) + ": " + run.err + run.out;
}

// The hook runs for nested objects too, so a duplicate is caught at any depth where json would
// silently keep the last value. Dropping the final byte before the split avoids an empty last
// line; an empty line elsewhere fails to parse, and empty text fails the line feed check.
constexpr const char* json_lines_checker = R"(
import json, sys
def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate member in %r" % keys)
    return dict(pairs)
data = open(sys.argv[1], 'rb').read()
if not data.endswith(b'\n'):
    sys.exit('the last line has no line feed')
for number, line in enumerate(data[:-1].split(b'\n'), 1):
    value = json.loads(line.decode('utf-8'), object_pairs_hook=no_duplicates)
    if not isinstance(value, dict):
        sys.exit('line %d is not an object' % number)
)";

// A member that is missing or not a string raises an exception, hence a nonzero exit. Writing
// through the buffer adds no line feed and ignores the locale's encoding.
constexpr const char* json_member_reader = R"(
import json, sys
value = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))[sys.argv[2]]
sys.stdout.buffer.write(value.encode('utf-8'))
)";

// Hex keeps every byte of the texts intact on the way back, line ends included.
constexpr const char* xml_texts_reader = R"(
import sys, xml.etree.ElementTree as tree
for element in tree.parse(sys.argv[1]).getroot().iter(sys.argv[2]):
    sys.stdout.write(''.join(element.itertext()).encode('utf-8').hex() + '\n')
)";

// Two digits make one byte: "410a" gives "A" and a line feed. A last unpaired digit is dropped.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace

std::string json_lines_problems(const std::string& text) {
  const TempFile file(text);
  return problems_of(run_tool({python(), "-c", json_lines_checker, file.path()}), "python3");
}

std::string json_string_member(const std::string& line, const std::string& key) {
  const TempFile file(line);
  const e2e::ProgramRun run = run_tool({python(), "-c", json_member_reader, file.path(), key});
  return run.exit_status == 0 ? run.out : "<python3 failed: " + run.err + ">";
}

std::string xml_problems(const std::string& document) {
  const TempFile file(document);
  return problems_of(run_tool({"xmllint", "--noout", file.path()}), "xmllint");
}

std::string xml_xpath_string(const std::string& document, const std::string& expression) {
  const TempFile file(document);
  // XPath's string() takes the first matching node and gives an empty string when nothing matches,
  // so a missing node is not a failure here.
  const e2e::ProgramRun run = run_tool({"xmllint", "--xpath", "string(" + expression + ")", file.path()});
  if (run.exit_status != 0) return "<xmllint failed: " + run.err + ">";
  // xmllint ends what it prints with a line feed of its own.
  std::string value = run.out;
  // Only one line feed goes, so those that belong to the value stay.
  if (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::vector<std::string> xml_element_texts(const std::string& document, const std::string& tag) {
  const TempFile file(document);
  const e2e::ProgramRun run = run_tool({python(), "-c", xml_texts_reader, file.path(), tag});
  if (run.exit_status != 0) return {"<python3 failed: " + run.err + ">"};
  std::vector<std::string> texts;
  std::size_t start = 0;
  // Hex holds no line feed, so each one ends an element. An element without text is an empty line
  // and stays in the result as an empty string.
  for (std::size_t end = run.out.find('\n'); end != std::string::npos; end = run.out.find('\n', start)) {
    texts.push_back(from_hex(run.out.substr(start, end - start)));
    start = end + 1;
  }
  return texts;
}

}  // namespace runner::testing
