/*
 * Provides the parts that running a program and comparing its output rely on: the environment
 * names to clear, a scratch folder, file reading and the masking of text that varies. The list and
 * the folder are function-local statics, made on first use and shared by later calls in the
 * process.
 */
#include "tests/support/program_run.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "tests/support/scratch_directory.h"

namespace e2e {

const std::vector<std::string>& cleaned_variables() {
  static const std::vector<std::string> names = {
      "GOLDEN_THREADS", "GOLDEN_NO_CAPTURE", "GOLDEN_SHUFFLE", "GOLDEN_SHUFFLE_SEED",
      "GOLDEN_TIME_UNIT", "GOLDEN_TIME_INTEGRATION", "GOLDEN_TIME_DOCTEST", "GOLDEN_BACKTRACE",
      "GOLDEN_EXPERIMENTAL", "TERM", "TERMINFO", "TERMINFO_DIRS", "MSYSCON", "NO_COLOR",
      "ZIX_BINARY", "GOLDEN_UPDATE", "GOLDEN_TOOL_TIMEOUT", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX",
      "TEST_SHARD_STATUS_FILE", "XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE", "CI", "GOLDEN_PENDING_DIR"};
  return names;
}

const std::string& scratch_pending_dir() {
  static const platform::test_support::ScratchDirectory folder;
  // Kept as a static because str() returns a temporary, while callers receive a reference.
  static const std::string path = folder.str();
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string normalize_report(std::string text) {
  static const std::regex finished(R"(finished in [0-9]+\.[0-9]{2}s)");
  static const std::regex case_time(R"( <[0-9]+\.[0-9]{3}s>)");
  // The quote before and the verb after tie the match to a thread id, so other bracketed numbers
  // stay; $1 puts the verb back.
  static const std::regex thread_id(R"(' \([0-9]+\) (panicked|failed a check) at)");
  text = std::regex_replace(text, finished, "finished in <time>s");
  text = std::regex_replace(text, case_time, " <<time>s>");
  text = std::regex_replace(text, thread_id, "' (<tid>) $1 at");
#ifdef E2E_NORMALIZE_COLUMNS
  // clang and GCC place a call's column differently (callee start or its parenthesis).
  static const std::regex column(R"(((panicked|failed a check) at [^\n]*:[0-9]+):[0-9]+:)");
  // $1 reaches through the line number: "panicked at a.cpp:12:5:" becomes "panicked at
  // a.cpp:12:<col>:".
  text = std::regex_replace(text, column, "$1:<col>:");
#endif
  return text;
}

}  // namespace e2e
