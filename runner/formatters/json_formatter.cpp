/*
 * Writes the report as a stream of JSON objects, one per event and line. Each handler fills a Line
 * with members in output order, finish closes the object, and write_line sends and flushes it.
 * Line::text escapes its value and Line::word does not, so anything that comes from a case or its
 * output has to go through text. The handlers carry nothing over from one event to the next.
 */
#include "runner/formatters/json_formatter.h"

#include <string>

#include "platform/utf8.h"
#include "runner/formatters/json_escape.h"
#include "runner/formatters/plain_number.h"

namespace runner {
namespace {

// One event line, member by member in the order of its template: "{ ", members separated by
// ", ", each `"key": value`, then " }" and the line feed.
class Line {
 public:
  /// A fixed word, written as it stands.
  Line& word(std::string_view key, std::string_view text) {
    open(key).append("\"").append(text).append("\"");
    return *this;
  }
  /// A string from outside (names, paths, messages, output), escaped.
  Line& text(std::string_view key, std::string_view value) {
    append_json_escaped(open(key).append("\""), value);
    text_.append("\"");
    return *this;
  }
  Line& count(std::string_view key, std::uint64_t value) {
    open(key).append(std::to_string(value));
    return *this;
  }
  Line& real(std::string_view key, double value) {
    open(key).append(plain_decimal(value));
    return *this;
  }
  Line& flag(std::string_view key, bool value) {
    open(key).append(value ? "true" : "false");
    return *this;
  }
  std::string finish() {
    text_.append(" }\n");
    // Moves the text out, so finish must be the last call on a Line.
    return std::move(text_);
  }

 private:
  std::string& open(std::string_view key) {
    // An empty text_ means this is the first member, which gets the brace instead of a comma. The
    // words type=suite and event=started build `{ "type": "suite", "event": "started"`.
    text_.append(text_.empty() ? "{ \"" : ", \"").append(key).append("\": ");
    return text_;
  }

  std::string text_;
};

// on_case_result handles bench_result before it calls this, so `failed` stands for the three
// failing kinds there.
std::string_view event_word(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::ok: return "ok";
    case OutcomeKind::ignored: return "ignored";
    case OutcomeKind::failed:
    case OutcomeKind::failed_with_message:
    case OutcomeKind::time_limit_exceeded:
    case OutcomeKind::bench_result: break;
  }
  return "failed";
}

}  // namespace

IoStatus JsonFormatter::write_line(const std::string& line) {
  RUNNER_TRY(out_.write(line));
  // Flushing after each line lets a reader follow the events while the run is still going.
  return out_.flush();
}

IoStatus JsonFormatter::on_list_start() {
  return write_line(Line().word("type", "suite").word("event", "discovery").finish());
}

IoStatus JsonFormatter::on_list_case(const CaseDescriptor& desc, std::string_view kind_word) {
  // ignore_message is present for each case, as an empty string when there is none, whereas
  // on_case_result leaves its message member out.
  return write_line(Line()
                        .word("type", kind_word)
                        .word("event", "discovered")
                        .text("name", desc.name)
                        .flag("ignore", desc.ignore)
                        .text("ignore_message", desc.ignore_message.value_or(""))
                        .text("source_path", desc.source_path)
                        .count("start_line", desc.start_line)
                        .count("start_col", desc.start_col)
                        .count("end_line", desc.end_line)
                        .count("end_col", desc.end_col)
                        .finish());
}

IoStatus JsonFormatter::on_list_end(const ListingCounts& counts) {
  return write_line(Line()
                        .word("type", "suite")
                        .word("event", "completed")
                        .count("tests", counts.tests)
                        .count("benchmarks", counts.benchmarks)
                        .count("total", counts.tests + counts.benchmarks)
                        .count("ignored", counts.ignored)
                        .finish());
}

IoStatus JsonFormatter::on_run_start(std::size_t case_count, std::optional<std::uint64_t> shuffle_seed) {
  Line line;
  line.word("type", "suite").word("event", "started").count("test_count", case_count);
  // The member is absent when there is no seed, rather than zero or null.
  if (shuffle_seed) line.count("shuffle_seed", *shuffle_seed);
  return write_line(line.finish());
}

IoStatus JsonFormatter::on_case_start(const CaseDescriptor& desc) {
  return write_line(Line().word("type", "test").word("event", "started").text("name", desc.name).finish());
}

IoStatus JsonFormatter::on_case_long_running(const CaseDescriptor& desc) {
  return write_line(Line().word("type", "test").word("event", "timeout").text("name", desc.name).finish());
}

IoStatus JsonFormatter::on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                                       const std::optional<Duration>& exec_time,
                                       std::string_view stdout_bytes, const RunSummary& summary) {
  Line line;
  // Benchmarks have their own line shape and return early; exec_time and the captured output play
  // no part in it. The deviation is the full range: a minimum of 90 and a maximum of 110 give 20.
  if (outcome.kind == OutcomeKind::bench_result) {
    const Summary& stats = outcome.measurements.summary;
    line.word("type", "bench")
        .text("name", desc.name)
        .real("median", stats.median)
        .real("deviation", stats.maximum - stats.minimum);
    // A throughput of zero is treated as none and gets no member.
    if (outcome.measurements.throughput != 0) line.count("mib_per_second", outcome.measurements.throughput);
    return write_line(line.finish());
  }

  line.word("type", "test").text("name", desc.name).word("event", event_word(outcome.kind));
  if (exec_time) line.real("exec_time", duration_seconds(*exec_time));
  // Output of a passed case appears only with show_output; for failed and ignored cases it appears
  // whenever there is some. It is decoded first because append_json_escaped copies bytes from 0x80
  // up unchanged, so invalid UTF-8 would end up in the JSON line.
  if (!stdout_bytes.empty() && (outcome.kind != OutcomeKind::ok || summary.show_output))
    line.text("stdout", platform::decode_utf8_lossy(stdout_bytes));
  switch (outcome.kind) {
    case OutcomeKind::failed_with_message: line.text("message", outcome.message); break;
    case OutcomeKind::time_limit_exceeded: line.word("reason", "time limit exceeded"); break;
    case OutcomeKind::ignored:
      if (desc.ignore_message) line.text("message", *desc.ignore_message);
      break;
    case OutcomeKind::ok:
    case OutcomeKind::failed:
    case OutcomeKind::bench_result: break;
  }
  return write_line(line.finish());
}

IoResult<bool> JsonFormatter::on_run_end(const RunSummary& summary) {
  // The event word and the returned verdict come from this one test, so they cannot disagree. A
  // failed write returns its error instead of a verdict.
  const bool success = summary.failed == 0;
  Line line;
  line.word("type", "suite")
      .word("event", success ? "ok" : "failed")
      .count("passed", summary.passed)
      .count("failed", summary.failed)
      .count("ignored", summary.ignored)
      .count("measured", summary.measured)
      .count("filtered_out", summary.filtered_out);
  if (summary.exec_time) line.real("exec_time", duration_seconds(*summary.exec_time));
  RUNNER_TRY(write_line(line.finish()));
  return success;
}

}  // namespace runner
