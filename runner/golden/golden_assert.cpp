#include "runner/golden/golden_assert.h"

#include <string>

#include "platform/files.h"
#include "runner/golden/case_output.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/line_diff.h"
#include "runner/golden/pattern_match.h"
#include "runner/golden/placeholders.h"
#include "runner/golden/used_files.h"
#include "runner/run/failure.h"

namespace runner {
namespace {

// Above this a golden file is refused rather than read: it is not something a person reviews.
constexpr std::size_t golden_size_limit = std::size_t{1} << 30;

enum class Comparison { exact, placeholders };

std::string golden_path_of(std::string_view file, SourceLocation where) {
  if (!golden::has_golden_suite())
    fail("RUNNER_ASSERT_GOLDEN needs the suite's golden directory: runner_add_suite(<target> <source>... "
         "GOLDEN_DIR <dir>)",
         where);
  const std::string path = golden::join_golden_path(golden::golden_suite().golden_dir, file);
  golden::note_golden_file_used(path);
  return path;
}

// The golden file's bytes, or nothing when it does not exist.
std::optional<std::string> read_golden(const std::string& path, SourceLocation where) {
  std::string bytes;
  const auto read = platform::read_regular_file_within(path, bytes, golden_size_limit);
  if (const auto* error = std::get_if<platform::SystemError>(&read)) {
    if (error->kind() == "NotFound") return std::nullopt;
    fail("Failed to read " + golden::display_text(golden::suite_relative(path)) + ": " + error->display(), where);
  }
  if (!std::get<bool>(read))
    fail("Failed to read " + golden::display_text(golden::suite_relative(path)) + ": larger than 1 GiB", where);
  return bytes;
}

void compare(std::string_view file, std::string_view actual, Comparison comparison, bool crlf_as_lf,
             SourceLocation where) {
  const std::string path = golden_path_of(file, where);
  const std::string label = golden::display_text(golden::suite_relative(path));
  const std::optional<std::string> read = read_golden(path, where);
  const golden::Placeholders& placeholders = golden::case_placeholders();
  const bool update = golden::update_requested();
  std::string normalised_actual;
  if (crlf_as_lf) {
    normalised_actual = golden::crlf_as_lf(actual);
    actual = normalised_actual;
  }
  if (!read) {
    if (!update) fail("golden file " + label + " does not exist (GOLDEN_UPDATE=1 writes it)", where);
    golden::write_golden_file(
        path, comparison == Comparison::exact ? std::string(actual) : golden::restore_placeholders(actual, placeholders),
        where);
    return;
  }
  const std::string golden_text = crlf_as_lf ? golden::crlf_as_lf(*read) : *read;
  if (golden_text == actual) return;
  const bool patterned = comparison == Comparison::placeholders && golden::uses_placeholders(golden_text, placeholders);
  if (patterned && golden::text_matches(golden_text, actual, placeholders)) return;
  if (comparison == Comparison::exact) {
    if (update) return golden::write_golden_file(path, actual, where);
    golden::write_to_case_output(golden::unified_diff(golden_text, actual, {label + " (golden)", "actual"}));
  } else {
    const golden::MatchedTexts aligned = golden::align_texts(golden_text, actual, placeholders);
    if (update) return golden::write_golden_file(path, aligned.updated, where);
    golden::write_to_case_output(
        golden::unified_diff(golden_text, patterned ? std::string_view(aligned.shown) : actual,
                             {label + " (golden)", "actual"}));
  }
  fail("golden file mismatch: " + label + " (diff above; GOLDEN_UPDATE=1 rewrites it)", where);
}

bool suite_crlf_as_lf(const GoldenOptions& options) {
  return options.crlf_as_lf.value_or(golden::golden_suite().crlf_as_lf);
}

}  // namespace

void assert_golden(std::string_view file, std::string_view text, GoldenOptions options, SourceLocation where) {
  const Comparison comparison = file.ends_with(".bin") ? Comparison::exact : Comparison::placeholders;
  compare(file, text, comparison, comparison == Comparison::placeholders && suite_crlf_as_lf(options), where);
}

void assert_golden(std::string_view file, std::span<const std::byte> bytes, SourceLocation where) {
  compare(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, Comparison::exact, false, where);
}

void assert_golden(std::string_view file, std::span<const unsigned char> bytes, SourceLocation where) {
  compare(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, Comparison::exact, false, where);
}

void golden_placeholder(std::string_view name, std::string_view value) {
  golden::add_case_placeholder(std::string(name), {std::string(value)});
}

void golden_path_placeholder(std::string_view name, std::string_view path) {
  golden::add_case_placeholder(std::string(name), golden::path_spellings(path));
}

}  // namespace runner
