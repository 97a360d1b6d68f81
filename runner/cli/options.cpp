/*
 * Holds the table of command line options, fixed at compile time, and hands out views of it. The
 * help text prints a row's names, hint and description, and the settling code takes names for its
 * error messages from it. A row's position matters twice: option_row uses the enum value as an
 * index, and the help page follows the table's order. A new option therefore needs an enumerator
 * and a row at the same place, both before nocapture, which option_count and visible_options
 * expect to be last.
 */
#include "runner/cli/options.h"

#include <array>

namespace runner {
namespace {

using enum OptionKind;

// Descriptions are stored as written, continuation lines indented; the help text rewraps them,
// so the indentation never shows.
constexpr std::array<OptionRow, option_count> rows{{
    {Option::include_ignored, '\0', "include-ignored", "", flag, "Run ignored and not ignored tests"},
    {Option::ignored, '\0', "ignored", "", flag, "Run only ignored tests"},
    {Option::force_run_in_process, '\0', "force-run-in-process", "", flag,
     "Forces tests to run in-process when failures end the process instead of unwinding"},
    {Option::exclude_should_panic, '\0', "exclude-should-panic", "", flag,
     "Excludes tests marked as should_panic"},
    {Option::test, '\0', "test", "", flag, "Run tests and not benchmarks"},
    {Option::bench, '\0', "bench", "", flag, "Run benchmarks instead of tests"},
    {Option::list, '\0', "list", "", flag, "List all tests and benchmarks"},
    {Option::fail_fast, '\0', "fail-fast", "", flag, "Don't start new tests after the first failure"},
    {Option::help, 'h', "help", "", flag, "Display this message"},
    {Option::logfile, '\0', "logfile", "PATH", value, "Write logs to the specified file (deprecated)"},
    {Option::no_capture, '\0', "no-capture", "", flag,
     "don't capture stdout/stderr of each task, allow printing directly"},
    {Option::test_threads, '\0', "test-threads", "n_threads", value,
     "Number of threads used for running tests in parallel"},
    {Option::skip, '\0', "skip", "FILTER", repeatable_value,
     "Skip tests whose names contain FILTER (this flag can be used multiple times)"},
    {Option::quiet, 'q', "quiet", "", flag,
     "Display one character per test instead of one line. Alias to --format=terse"},
    {Option::exact, '\0', "exact", "", flag, "Exactly match filters rather than by substring"},
    {Option::color, '\0', "color", "auto|always|never", value,
     "Configure coloring of output:\n"
     "            auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
     "            always = always colorize output;\n"
     "            never  = never colorize output;"},
    {Option::format, '\0', "format", "pretty|terse|json|junit", value,
     "Configure formatting of output:\n"
     "            pretty = Print verbose output;\n"
     "            terse  = Display one character per test;\n"
     "            json   = Output a json document;\n"
     "            junit  = Output a JUnit document"},
    {Option::show_output, '\0', "show-output", "", flag, "Show captured stdout of successful tests"},
    {Option::unstable_options, 'Z', "", "unstable-options", value,
     "Enable flags only accepted on experimental builds of the runner\n"
     "            unstable-options = Allow use of experimental features"},
    {Option::report_time, '\0', "report-time", "", flag,
     "Show execution time of each test.\n"
     "\n"
     "            Threshold values for colorized output can be configured via\n"
     "            `GOLDEN_TIME_UNIT`, `GOLDEN_TIME_INTEGRATION` and\n"
     "            `GOLDEN_TIME_DOCTEST` environment variables.\n"
     "\n"
     "            Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "            Durations must be specified in milliseconds, e.g. `500,2000` means that the warn time\n"
     "            is 0.5 seconds, and the critical time is 2 seconds.\n"
     "\n"
     "            Not available for --format=terse"},
    {Option::ensure_time, '\0', "ensure-time", "", flag,
     "Treat excess of the test execution time limit as error.\n"
     "\n"
     "            Threshold values for this option can be configured via\n"
     "            `GOLDEN_TIME_UNIT`, `GOLDEN_TIME_INTEGRATION` and\n"
     "            `GOLDEN_TIME_DOCTEST` environment variables.\n"
     "\n"
     "            Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
     "\n"
     "            `CRITICAL_TIME` here means the limit that should not be exceeded by test."},
    {Option::shuffle, '\0', "shuffle", "", flag, "Run tests in random order"},
    {Option::shuffle_seed, '\0', "shuffle-seed", "SEED", value,
     "Run tests in random order; seed the random number generator with SEED"},
    {Option::nocapture, '\0', "nocapture", "", flag, "Deprecated, use `--no-capture`"},
}};

// Compares each row's id with its index. If a row is missing, the array's last element is
// value-initialized and its id is 0, that is include_ignored, so the check fails there as well. A
// surplus row does not fit the array and does not compile.
constexpr bool rows_in_enum_order() {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (static_cast<std::size_t>(rows[i].id) != i) return false;
  return true;
}
// option_row does not look at the id it finds, so two swapped rows would silently give the wrong
// option's data; this stops the build instead.
static_assert(rows_in_enum_order(), "option rows must follow the order of enum Option");

}  // namespace

// The short name is returned as a one-byte view of the row's own char, without a terminator, so
// the row must outlive the result. Rows in the table last for the whole run, a copied row may not.
// In the table only -Z, whose long name is empty, takes that path.
std::string_view OptionRow::primary_name() const {
  if (!long_name.empty()) return long_name;
  return {&short_name, 1};
}

std::span<const OptionRow> option_table() { return rows; }

// Cuts off exactly one row, the last. A second hidden option would need a place at the end and a
// different count here.
std::span<const OptionRow> visible_options() { return option_table().first(option_count - 1); }

// There is no range check, so the id must be one of the enumerators.
const OptionRow& option_row(Option id) { return rows[static_cast<std::size_t>(id)]; }

}  // namespace runner
