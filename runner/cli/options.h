#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace runner {

/// The runner's options, in the order of the help text; the hidden spelling comes last.
enum class Option : std::size_t {
  include_ignored,
  ignored,
  force_run_in_process,
  exclude_should_panic,
  test,
  bench,
  list,
  fail_fast,
  help,
  logfile,
  no_capture,
  test_threads,
  skip,
  quiet,
  exact,
  color,
  format,
  show_output,
  unstable_options,
  report_time,
  ensure_time,
  shuffle,
  shuffle_seed,
  nocapture,  ///< hidden: accepted like --no-capture, never shown
};

inline constexpr std::size_t option_count = static_cast<std::size_t>(Option::nocapture) + 1;

enum class OptionKind {
  flag,              ///< no value, at most once
  value,             ///< a value, at most once
  repeatable_value,  ///< a value, any number of times
};

/// One row of the option table. Descriptions keep their stored line breaks and indentation;
/// the help text rewraps them.
struct OptionRow {
  Option id;
  char short_name;  ///< '\0' when the option has none
  std::string_view long_name;
  std::string_view hint;  ///< the value's word in the help text; empty for flags
  OptionKind kind;
  std::string_view description;

  bool takes_value() const { return kind != OptionKind::flag; }
  /// The long name when there is one, else the short name.
  std::string_view primary_name() const;
};

/// Every row the scanner knows, in table order, the hidden row last.
std::span<const OptionRow> option_table();
/// The rows the help text shows.
std::span<const OptionRow> visible_options();

const OptionRow& option_row(Option id);

}  // namespace runner
