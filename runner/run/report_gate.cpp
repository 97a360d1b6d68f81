#include "runner/run/report_gate.h"

#include <chrono>
#include <mutex>

namespace runner {
namespace {

// Never destroyed: the gate is closed while the process ends.
std::timed_mutex& gate() {
  static auto* const instance = new std::timed_mutex;
  return *instance;
}

}  // namespace

ReportGate::ReportGate() { gate().lock(); }

ReportGate::~ReportGate() { gate().unlock(); }

void close_report_gate() noexcept { (void)gate().try_lock_for(std::chrono::seconds(1)); }

}  // namespace runner
