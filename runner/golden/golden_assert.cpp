/*
 * Compares what a case produced with a stored golden file, and either passes, rewrites the file or
 * reports a mismatch. The public functions choose a comparison mode and a mismatch action and hand
 * both to compare, which does the work. Placeholders and patterns go into the case's shared set,
 * which compare fetches at each call, so a case has to register them before the comparison that
 * needs them. Unless an update is requested, a missing or differing file leaves a proposal behind
 * before the case is failed.
 */
#include "runner/golden/golden_assert.h"

#include <memory>
#include <string>

#include "platform/files.h"
#include "runner/golden/case_output.h"
#include "runner/golden/golden_comparison.h"
#include "runner/golden/golden_suite.h"
#include "runner/golden/golden_update.h"
#include "runner/golden/line_diff.h"
#include "runner/golden/line_pattern.h"
#include "runner/golden/pattern_match.h"
#include "runner/golden/placeholders.h"
#include "runner/golden/proposals.h"
#include "runner/golden/used_files.h"
#include "runner/run/failure.h"

namespace runner {
namespace {

// Above this a golden file is refused rather than read: it is not something a person reviews.
constexpr std::size_t golden_size_limit = std::size_t{1} << 30;

// exact takes both texts byte for byte; placeholders lets the names and patterns registered by the
// case stand for parts of the golden text.
enum class Comparison { exact, placeholders };

// What a mismatch does to the case: ends it (fail), or is recorded and lets it go on
// (record_failure).
using MismatchAction = void (*)(std::string, SourceLocation);

// Notes the file as used before anything is read, so a golden file that is missing or differs
// counts as used too.
std::string golden_path_of(std::string_view file, SourceLocation where) {
  if (!golden::has_golden_suite())
    fail("RUNNER_ASSERT_GOLDEN needs the suite's golden directory: runner_add_suite(<target> <source>... "
         "GOLDEN_DIR <dir>)",
         where);
  const std::string path = golden::join_golden_path(golden::golden_suite().golden_dir, file);
  golden::note_golden_file_used(path);
  return path;
}

// Calls fail directly, so an unreadable golden file ends the case even under expect_golden.
// Callers go on to use the value they read without another check, relying on this not returning.
[[noreturn]] void fail_to_read(const std::string& path, const std::string& reason, SourceLocation where) {
  fail("Failed to read " + golden::display_text(golden::suite_relative(path)) + ": " + reason, where);
}

// The golden file's bytes, or nothing when it does not exist.
std::optional<std::string> read_golden(const std::string& path, SourceLocation where) {
  std::string bytes;
  const auto read = platform::read_regular_file_within(path, bytes, golden_size_limit);
  if (const auto* error = std::get_if<platform::SystemError>(&read)) {
    // Absence is the one error handed back to the caller, which treats it as a golden file yet to
    // be created.
    if (error->kind() == "NotFound") return std::nullopt;
    fail_to_read(path, error->display(), where);
  }
  if (!std::get<bool>(read)) fail_to_read(path, "larger than 1 GiB", where);
  return bytes;
}

// The golden file to compare with a window at a time, or nothing when it does not exist.
std::unique_ptr<golden::TextSource> open_golden(const std::string& path, SourceLocation where) {
  auto opened = platform::FileReader::open(path);
  if (const auto* error = std::get_if<platform::SystemError>(&opened)) {
    if (error->kind() == "NotFound") return nullptr;
    fail_to_read(path, error->display(), where);
  }
  platform::FileReader& reader = std::get<platform::FileReader>(opened);
  // A file of exactly 1,073,741,824 bytes is still accepted; one byte more is refused.
  if (reader.size() > golden_size_limit) fail_to_read(path, "larger than 1 GiB", where);
  // Reads happen after this function has returned, so the callback holds its own copies of path
  // and where to report a late failure.
  return std::make_unique<golden::GoldenFileText>(
      std::move(reader),
      [path, where](const platform::SystemError& error) { fail_to_read(path, error.display(), where); });
}

void compare(std::string_view file, std::string_view actual, Comparison comparison, bool crlf_as_lf,
             SourceLocation where, MismatchAction mismatch = fail) {
  const std::string path = golden_path_of(file, where);
  const std::string label = golden::display_text(golden::suite_relative(path));
  const golden::Placeholders& placeholders = golden::case_placeholders();
  const bool update = golden::update_requested();
  // Read as LF, both texts are made whole; otherwise the file is compared, and shown, a window
  // at a time.
  std::string normalised_actual, normalised_golden;
  std::unique_ptr<golden::TextSource> golden_text;
  if (crlf_as_lf) {
    normalised_actual = golden::crlf_as_lf(actual);
    // actual is now a view into normalised_actual, which therefore has to stay alive and unchanged
    // until compare returns.
    actual = normalised_actual;
    if (const std::optional<std::string> read = read_golden(path, where)) {
      normalised_golden = golden::crlf_as_lf(*read);
      if (normalised_golden == actual) return;
      golden_text = std::make_unique<golden::TextInMemory>(normalised_golden);
    }
  } else {
    const auto same = platform::file_content_equals(path, actual);
    // An error here is handled like a difference: open_golden opens the path again and tells a
    // missing file from a real failure. Equal bytes pass at once, without looking at placeholders.
    if (const bool* equal = std::get_if<bool>(&same); equal != nullptr && *equal) return;
    golden_text = open_golden(path, where);
  }
  if (!golden_text) {
    const golden::GoldenContent created = [&](const golden::TextSink& sink) {
      if (comparison == Comparison::exact) return sink(actual);
      golden::write_golden_text(actual, placeholders, sink);
    };
    // An update writes the file instead of reporting, so the case goes on. Otherwise the proposal
    // has to come before mismatch, because fail does not return.
    if (update) return golden::write_golden_file(path, created, where);
    golden::propose_golden_file(current_thread_name(), path, created);
    return mismatch(golden::missing_golden_text(path), where);
  }
  // The callback supplies the whole golden text on request. With CRLF read as LF that text is
  // already in memory; otherwise the file is read again, and one that has vanished since it was
  // opened is a read failure, not a missing golden file.
  golden::GoldenComparison compared(*golden_text, actual, placeholders,
                                    comparison == Comparison::placeholders, [&] {
                                      if (crlf_as_lf) return normalised_golden;
                                      std::optional<std::string> read = read_golden(path, where);
                                      if (!read)
                                        fail_to_read(path, "it was removed while being compared", where);
                                      return std::move(*read);
                                    });
  // Texts whose bytes differ can still match here, when placeholders account for the differences.
  if (compared.matches()) return;
  const golden::GoldenContent updated = [&](const golden::TextSink& sink) { compared.write_update(sink); };
  if (!update)
    golden::write_to_case_output(
        golden::unified_diff(*golden_text, compared.shown(), {label + " (golden)", "actual"}));
  // Has to run before the reset below: compared was built on golden_text, and write_update is
  // called only after that source is gone.
  compared.read_for_update();
  golden_text.reset();  // closes the file, which Windows replaces only once it is closed
  if (update) return golden::write_golden_file(path, updated, where);
  golden::propose_golden_file(current_thread_name(), path, updated);
  mismatch("golden file mismatch: " + label + " (diff above; GOLDEN_UPDATE=1 rewrites it)", where);
}

// `[NAME]` and its escape `[[NAME]]` must read one way only.
void check_placeholder_name(std::string_view name, SourceLocation where) {
  // With a name such as "a]b", the text "[a]b]" could also be read as the placeholder "[a]"
  // followed by "b]".
  if (!golden::valid_placeholder_name(name))
    fail("golden placeholder name \"" + golden::display_text(name) +
             "\" cannot be used: a name is not empty, not \"..\", and holds no \"[\", \"]\" or line feed",
         where);
}

// A value set on the call wins even when it is false; the suite's setting applies only when the
// option is unset.
bool suite_crlf_as_lf(const GoldenOptions& options) {
  return options.crlf_as_lf.value_or(golden::golden_suite().crlf_as_lf);
}

void compare_text(std::string_view file, std::string_view text, const GoldenOptions& options, SourceLocation where,
                  MismatchAction mismatch) {
  // A name ending in ".bin" is compared exactly and ignores crlf_as_lf, even when the call sets
  // it. The test is case-sensitive, so "data.BIN" is compared as text.
  const Comparison comparison = file.ends_with(".bin") ? Comparison::exact : Comparison::placeholders;
  compare(file, text, comparison, comparison == Comparison::placeholders && suite_crlf_as_lf(options), where,
          mismatch);
}

}  // namespace

void assert_golden(std::string_view file, std::string_view text, GoldenOptions options, SourceLocation where) {
  compare_text(file, text, options, where, fail);
}

// Differs from assert_golden only in passing record_failure, so the case continues after a
// mismatch.
void expect_golden(std::string_view file, std::string_view text, GoldenOptions options, SourceLocation where) {
  compare_text(file, text, options, where, record_failure);
}

// Raw bytes are compared exactly whatever the file is called, with line ends untouched, and a
// mismatch ends the case through compare's default action.
void assert_golden(std::string_view file, std::span<const std::byte> bytes, SourceLocation where) {
  compare(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, Comparison::exact, false, where);
}

void assert_golden(std::string_view file, std::span<const unsigned char> bytes, SourceLocation where) {
  compare(file, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, Comparison::exact, false, where);
}

void golden_placeholder(std::string_view name, std::string_view value, SourceLocation where) {
  check_placeholder_name(name, where);
  golden::add_case_placeholder(std::string(name), {std::string(value)});
}

void golden_pattern(std::string_view name, std::string_view pattern, SourceLocation where) {
  check_placeholder_name(name, where);
  // compile yields either a regex or an error message. fail ends the case on a message, so the
  // std::get below always finds a regex.
  auto compiled = text::LinearRegex::compile(pattern);
  if (const auto* error = std::get_if<std::string>(&compiled))
    fail("golden pattern \"" + golden::display_text(name) + "\" is not a regular expression: " + *error, where);
  golden::add_case_pattern(std::string(name), std::get<text::LinearRegex>(std::move(compiled)));
}

void golden_path_placeholder(std::string_view name, std::string_view path, SourceLocation where) {
  check_placeholder_name(name, where);
  // One name is registered with several spellings of the same path, where golden_placeholder
  // registers a single value.
  golden::add_case_placeholder(std::string(name), golden::path_spellings(path));
}

}  // namespace runner
