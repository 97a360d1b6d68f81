#include "runner/formatters/json_formatter.h"

#include <string>

#include "runner/formatters/json_escape.h"
#include "runner/formatters/plain_number.h"
#include "runner/text/utf8.h"

namespace runner {
namespace {

// Builds one line piece by piece; the templates below read in the order of the line.
class Line {
 public:
  Line& raw(std::string_view text) {
    text_.append(text);
    return *this;
  }
  Line& escaped(std::string_view text) {
    append_json_escaped(text_, text);
    return *this;
  }
  Line& number(std::uint64_t value) { return raw(std::to_string(value)); }
  Line& number(double value) { return raw(plain_decimal(value)); }
  Line& flag(bool value) { return raw(value ? "true" : "false"); }
  /// `, "key": "value"` with the value escaped.
  Line& string_member(std::string_view key, std::string_view value) {
    return raw(", \"").raw(key).raw("\": \"").escaped(value).raw("\"");
  }
  std::string finish() {
    text_.append(" }\n");
    return std::move(text_);
  }

 private:
  std::string text_;
};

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
  return out_.flush();
}

IoStatus JsonFormatter::on_list_start() {
  return write_line("{ \"type\": \"suite\", \"event\": \"discovery\" }\n");
}

IoStatus JsonFormatter::on_list_case(const CaseDescriptor& desc, std::string_view kind_word) {
  Line line;
  line.raw("{ \"type\": \"").raw(kind_word).raw("\", \"event\": \"discovered\", \"name\": \"")
      .escaped(desc.name).raw("\", \"ignore\": ").flag(desc.ignore)
      .raw(", \"ignore_message\": \"").escaped(desc.ignore_message.value_or(""))
      .raw("\", \"source_path\": \"").escaped(desc.source_path)
      .raw("\", \"start_line\": ").number(std::uint64_t{desc.start_line})
      .raw(", \"start_col\": ").number(std::uint64_t{desc.start_col})
      .raw(", \"end_line\": ").number(std::uint64_t{desc.end_line})
      .raw(", \"end_col\": ").number(std::uint64_t{desc.end_col});
  return write_line(line.finish());
}

IoStatus JsonFormatter::on_list_end(const ListingCounts& counts) {
  Line line;
  line.raw("{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": ")
      .number(std::uint64_t{counts.tests})
      .raw(", \"benchmarks\": ").number(std::uint64_t{counts.benchmarks})
      .raw(", \"total\": ").number(std::uint64_t{counts.tests + counts.benchmarks})
      .raw(", \"ignored\": ").number(std::uint64_t{counts.ignored});
  return write_line(line.finish());
}

IoStatus JsonFormatter::on_run_start(std::size_t case_count,
                                     std::optional<std::uint64_t> shuffle_seed) {
  Line line;
  line.raw("{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": ")
      .number(std::uint64_t{case_count});
  if (shuffle_seed) line.raw(", \"shuffle_seed\": ").number(*shuffle_seed);
  return write_line(line.finish());
}

IoStatus JsonFormatter::on_case_start(const CaseDescriptor& desc) {
  Line line;
  line.raw("{ \"type\": \"test\", \"event\": \"started\", \"name\": \"").escaped(desc.name)
      .raw("\"");
  return write_line(line.finish());
}

IoStatus JsonFormatter::on_case_long_running(const CaseDescriptor& desc) {
  Line line;
  line.raw("{ \"type\": \"test\", \"event\": \"timeout\", \"name\": \"").escaped(desc.name)
      .raw("\"");
  return write_line(line.finish());
}

IoStatus JsonFormatter::on_case_result(const CaseDescriptor& desc, const CaseOutcome& outcome,
                                       const std::optional<Duration>& exec_time,
                                       std::string_view stdout_bytes, const RunSummary& summary) {
  Line line;
  if (outcome.kind == OutcomeKind::bench_result) {
    const Summary& stats = outcome.measurements.summary;
    line.raw("{ \"type\": \"bench\", \"name\": \"").escaped(desc.name)
        .raw("\", \"median\": ").number(stats.median)
        .raw(", \"deviation\": ").number(stats.maximum - stats.minimum);
    if (outcome.measurements.throughput != 0)
      line.raw(", \"mib_per_second\": ").number(outcome.measurements.throughput);
    return write_line(line.finish());
  }

  line.raw("{ \"type\": \"test\", \"name\": \"").escaped(desc.name)
      .raw("\", \"event\": \"").raw(event_word(outcome.kind)).raw("\"");
  if (exec_time) line.raw(", \"exec_time\": ").number(duration_seconds(*exec_time));
  if (!stdout_bytes.empty() && (outcome.kind != OutcomeKind::ok || summary.show_output))
    line.string_member("stdout", decode_utf8_lossy(stdout_bytes));
  switch (outcome.kind) {
    case OutcomeKind::failed_with_message: line.string_member("message", outcome.message); break;
    case OutcomeKind::time_limit_exceeded: line.string_member("reason", "time limit exceeded"); break;
    case OutcomeKind::ignored:
      if (desc.ignore_message) line.string_member("message", *desc.ignore_message);
      break;
    case OutcomeKind::ok:
    case OutcomeKind::failed:
    case OutcomeKind::bench_result: break;
  }
  return write_line(line.finish());
}

IoResult<bool> JsonFormatter::on_run_end(const RunSummary& summary) {
  const bool success = summary.failed == 0;
  Line line;
  line.raw("{ \"type\": \"suite\", \"event\": \"").raw(success ? "ok" : "failed")
      .raw("\", \"passed\": ").number(std::uint64_t{summary.passed})
      .raw(", \"failed\": ").number(std::uint64_t{summary.failed})
      .raw(", \"ignored\": ").number(std::uint64_t{summary.ignored})
      .raw(", \"measured\": ").number(std::uint64_t{summary.measured})
      .raw(", \"filtered_out\": ").number(std::uint64_t{summary.filtered_out});
  if (summary.exec_time)
    line.raw(", \"exec_time\": ").number(duration_seconds(*summary.exec_time));
  RUNNER_TRY(write_line(line.finish()));
  return success;
}

}  // namespace runner
