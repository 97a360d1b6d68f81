/*
 * Builds the text that the pretty and terse reports share and sends it to the terminal the
 * formatter holds by reference. Methods assemble a piece in a string and pass it to write_plain or
 * write_coloured, which write it and then flush. Colour is switched by separate terminal calls
 * around the text, so the summary line leaves in three pieces: its start, the coloured verdict and
 * the counts. Failed writes are handed back to the caller as the status.
 */
#include "runner/console/console_formatter.h"

#include <algorithm>
#include <cstdio>

#include "platform/utf8.h"

namespace runner {
namespace {

// The digits are rounded to the given number of decimals, so 2414 ms gives "2.414s" with three and
// "2.41s" with two.
std::string seconds_text(Duration exec_time, int decimals) {
  const double seconds = std::chrono::duration<double>(exec_time).count();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*fs", decimals, seconds);
  return buffer;
}

// The first match wins, so an ignored case gets no label even when it also expects a panic. An
// empty result makes write_case_line leave out the " - " as well.
std::string_view mode_label(const CaseDescriptor& desc) {
  if (desc.ignore) return {};
  if (desc.should_panic.form != ShouldPanic::Form::not_expected) return "should panic";
  if (desc.build_fails) return "compile fail";
  if (desc.build_only) return "compile";
  return {};
}

}  // namespace

std::string case_time_text(Duration exec_time) { return seconds_text(exec_time, 3); }
std::string run_time_text(Duration exec_time) { return seconds_text(exec_time, 2); }

IoStatus ConsoleFormatter::write_plain(std::string_view text) {
  RUNNER_TRY(out_.write(text));
  return out_.flush();
}

IoStatus ConsoleFormatter::write_coloured(std::string_view text, Colour colour) {
  if (colour_on_) RUNNER_TRY(out_.set_foreground(colour));
  RUNNER_TRY(out_.write(text));
  if (colour_on_) RUNNER_TRY(out_.reset_attributes());
  return out_.flush();
}

IoStatus ConsoleFormatter::write_case_line(const CaseDescriptor& desc) {
  std::string line = "test ";
  line += desc.name;
  // The size check also keeps the unsigned subtraction from wrapping for names longer than the
  // width. With a width of 12, "bench_a" gets 5 spaces.
  if (desc.name_padding == NamePadding::pad_on_right && desc.name.size() < name_width_)
    line.append(name_width_ - desc.name.size(), ' ');
  if (const std::string_view label = mode_label(desc); !label.empty()) {
    line += " - ";
    line += label;
  }
  line += " ... ";
  return write_plain(line);
}

IoStatus ConsoleFormatter::on_list_case(const CaseDescriptor& desc, std::string_view kind_word) {
  std::string line(desc.name);
  line += ": ";
  line += kind_word;
  line += '\n';
  return write_plain(line);
}

IoStatus ConsoleFormatter::on_run_start(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) {
  std::string text = "\nrunning " + std::to_string(case_count) + (case_count == 1 ? " test" : " tests");
  if (shuffle_seed) text += " (shuffle seed: " + std::to_string(*shuffle_seed) + ")";
  text += '\n';
  return write_plain(text);
}

IoStatus ConsoleFormatter::on_case_long_running(const CaseDescriptor& desc) {
  return write_plain("test " + std::string(desc.name) + " has been running for over 60 seconds\n");
}

IoStatus ConsoleFormatter::write_results_section(std::string_view heading,
                                                 const std::vector<ReportedCase>& cases) {
  // Appended piece by piece: g++ 12 at -O3 misreads `"\n" + std::string(...)` as an
  // overlapping copy (-Wrestrict).
  std::string heading_line = "\n";
  heading_line += heading;
  heading_line += ":\n";
  RUNNER_TRY(write_plain(heading_line));
  std::vector<std::string_view> names;
  std::string blocks;
  for (const ReportedCase& reported : cases) {
    names.push_back(reported.desc.name);
    // A case without output gets no block, but its name is already noted for the list at the end.
    if (reported.output.empty()) continue;
    blocks += "---- ";
    blocks += reported.desc.name;
    blocks += " stdout ----\n";
    // Captured output may hold bytes that are not valid UTF-8; a lone 0xFF comes out as the
    // replacement character.
    blocks += platform::decode_utf8_lossy(reported.output);
    blocks += '\n';
  }
  if (!blocks.empty()) RUNNER_TRY(write_plain("\n" + blocks));
  RUNNER_TRY(write_plain(heading_line));
  // Only the names are sorted, while the blocks above keep the order of the cases. The views stay
  // valid because cases outlives them.
  std::stable_sort(names.begin(), names.end());
  std::string listing;
  for (std::string_view name : names) {
    listing += "    ";
    listing += name;
    listing += '\n';
  }
  return write_plain(listing);
}

IoStatus ConsoleFormatter::write_summary_line(const RunSummary& summary) {
  RUNNER_TRY(write_plain("\ntest result: "));
  if (summary.failed == 0) RUNNER_TRY(write_coloured("ok", colour::green));
  else RUNNER_TRY(write_coloured("FAILED", colour::red));
  std::string counts = ". " + std::to_string(summary.passed) + " passed; " + std::to_string(summary.failed) +
                       " failed; " + std::to_string(summary.ignored) + " ignored; " +
                       std::to_string(summary.measured) + " measured; " + std::to_string(summary.filtered_out) +
                       " filtered out";
  if (summary.exec_time) counts += "; finished in " + run_time_text(*summary.exec_time);
  counts += "\n\n";
  return write_plain(counts);
}

}  // namespace runner
