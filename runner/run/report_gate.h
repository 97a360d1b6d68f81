#pragma once

namespace runner {

/// Held by the main thread while it reports one run event. A termination request closes it
/// before it ends the running tools, so the report stops where the request found it instead of
/// going on to report cases that the clean-up itself made fail.
class ReportGate {
 public:
  ReportGate();
  ReportGate(const ReportGate&) = delete;
  ReportGate& operator=(const ReportGate&) = delete;
  ~ReportGate();
};

/// Closes the gate for the rest of the process once the event being reported is done; gives up
/// waiting after about a second.
void close_report_gate() noexcept;

}  // namespace runner
