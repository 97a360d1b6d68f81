/*
 * Turns finished cases into one XML document, most of it written when the run ends. on_run_start
 * sends the declaration, on_case_result only stores copies in finished_, and on_run_end writes the
 * suite element with its totals, then the stored cases in order of arrival, then the closing tags.
 * For a stored case, split_class_name picks the names and testcase_fragment picks the element's
 * shape from the outcome. A failed write ends the document there and is returned to the caller.
 */
#include "runner/formatters/junit_formatter.h"

#include "runner/formatters/plain_number.h"
#include "runner/formatters/xml_text.h"

namespace runner {
namespace {

// Blank text must return before the last line, because substr with npos as its start would throw.
std::string_view trim_white_space(std::string_view text) {
  constexpr std::string_view white = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(white);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(white) - first + 1);
}

// `<testcase classname="C" name="N" time="T"`, unterminated; the values are made safe here.
std::string testcase_opening(std::string_view class_prefix, const ClassAndTestName& names, double time) {
  std::string text = "<testcase classname=\"";
  // The prefix goes in unescaped, so it must already be valid attribute text; the callers here
  // pass "" or "benchmark::".
  text.append(class_prefix);
  text.append(xml_attribute_value(names.class_name));
  text.append("\" name=\"");
  text.append(xml_attribute_value(names.test_name));
  text.append("\" time=\"");
  text.append(plain_decimal(time));
  text.append("\"");
  return text;
}

// Removes one line feed at most: "a\n\n" becomes "a\n".
std::string_view without_last_line_feed(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

std::string system_out(std::string_view output) {
  return "<system-out>" + cdata_wrap(xml_safe_text(output)) + "</system-out>";
}

// The whole fragment of one finished case; empty for an ignored one, which counts only in
// the suite's `skipped`.
std::string testcase_fragment(const ClassAndTestName& names, const CaseOutcome& outcome, double seconds,
                              std::string_view output, bool show_output) {
  switch (outcome.kind) {
    case OutcomeKind::ok:
      // show_output matters only for a passing case; a failed case shows its output whenever there
      // is some, and a timed-out one leaves it out.
      if (!output.empty() && show_output)
        return testcase_opening("", names, seconds) + ">" + system_out(output) + "</testcase>";
      return testcase_opening("", names, seconds) + "/>";
    case OutcomeKind::failed:
    case OutcomeKind::failed_with_message: {
      std::string text = testcase_opening("", names, seconds) + "><failure ";
      if (outcome.kind == OutcomeKind::failed_with_message)
        text += "message=\"" + xml_attribute_value(outcome.message) + "\" ";
      text += "type=\"assert\"";
      // A case whose checks let it go on names every failure, in order.
      if (outcome.failures.empty()) {
        text += "/>";
      } else {
        // Appended piece by piece: g++ 12 at -O3 misreads `">" + std::string&&` (-Wrestrict).
        text += '>';
        text += cdata_wrap(xml_safe_text(without_last_line_feed(outcome.failures)));
        text += "</failure>";
      }
      if (!output.empty()) text += system_out(output);
      return text + "</testcase>";
    }
    case OutcomeKind::time_limit_exceeded:
      return testcase_opening("", names, seconds) + "><failure type=\"timeout\"/></testcase>";
    // The empty string tells on_run_end to write nothing for this case.
    case OutcomeKind::ignored: return {};
    case OutcomeKind::bench_result:
      // Deliberately in nanoseconds: the benchmark's total of per-iteration samples.
      return testcase_opening("benchmark::", names, outcome.measurements.summary.sample_sum) + " />";
  }
  return {};
}

}  // namespace

ClassAndTestName split_class_name(CaseKind kind, std::string_view name) {
  switch (kind) {
    case CaseKind::unit: {
      // Split points found from the left, so ":::" splits before its last colon.
      std::size_t last = std::string_view::npos;
      // Resuming two characters further on keeps matches from overlapping. In "a:::b" the only
      // match is at 1, giving "a" and ":b", where rfind would match at 2; in "a::::b" the matches
      // are at 1 and 3, giving "a::" and "b".
      for (std::size_t at = name.find("::"); at != std::string_view::npos; at = name.find("::", at + 2))
        last = at;
      if (last == std::string_view::npos) return {std::string(unit_top_level_class), std::string(name)};
      return {std::string(name.substr(0, last)), std::string(name.substr(last + 2))};
    }
    case CaseKind::integration: return {"integration", std::string(name)};
    case CaseKind::doctest: {
      constexpr std::string_view separator = " - ";
      const std::size_t at = name.find(separator);
      // A second separator makes the split ambiguous, so the whole name is kept under the fallback
      // class. The search resumes after the first match, so "a - - b" has just one and gives "a"
      // and "- b".
      if (at == std::string_view::npos ||
          name.find(separator, at + separator.size()) != std::string_view::npos)
        return {std::string(doctest_fallback_class), std::string(name)};
      return {std::string(trim_white_space(name.substr(0, at))),
              std::string(trim_white_space(name.substr(at + separator.size())))};
    }
    case CaseKind::unknown: break;
  }
  return {"unknown", std::string(name)};
}

IoStatus JunitFormatter::write_piece(std::string_view piece) {
  // A failed write returns at once, without the flush.
  RUNNER_TRY(out_.write(piece));
  return out_.flush();
}

IoStatus JunitFormatter::on_run_start(std::size_t, std::optional<std::uint64_t>) {
  return write_piece("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

IoStatus JunitFormatter::on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                                        const std::optional<Duration>& exec_time,
                                        std::string_view stdout_bytes, const RunSummary&) {
  // A case without a time is stored as zero and prints time="0".
  finished_.push_back({std::string(desc.name), desc.case_kind, outcome, exec_time.value_or(Duration::zero()),
                       std::string(stdout_bytes)});
  return {};
}

IoResult<bool> JunitFormatter::on_run_end(const RunSummary& summary) {
  // The list is consumed whatever happens below.
  const std::vector<FinishedCase> finished = std::move(finished_);
  // A moved-from vector is valid but its content is unspecified, so clearing it guarantees that
  // the next run starts empty, even if a write below fails.
  finished_.clear();

  // The totals come from the summary and are not counted from the stored cases, so the caller has
  // to keep the two in step.
  RUNNER_TRY(
      write_piece("<testsuites><testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"" +
                  std::to_string(summary.failed) + "\" tests=\"" + std::to_string(summary.total) +
                  "\" skipped=\"" + std::to_string(summary.ignored) + "\" >"));
  // One piece per case keeps memory to one fragment beyond the held results.
  for (const FinishedCase& entry : finished) {
    const std::string fragment =
        testcase_fragment(split_class_name(entry.case_kind, entry.name), entry.outcome,
                          duration_seconds(entry.exec_time), entry.output, summary.show_output);
    if (!fragment.empty()) RUNNER_TRY(write_piece(fragment));
  }
  RUNNER_TRY(write_piece("<system-out/><system-err/></testsuite></testsuites>\n"));
  return summary.failed == 0;
}

}  // namespace runner
