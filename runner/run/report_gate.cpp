#include "runner/run/report_gate.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace runner {
namespace {

// Never destroyed: the gate is closed while the process ends.
std::mutex& gate() {
  static auto* const instance = new std::mutex;
  return *instance;
}

}  // namespace

ReportGate::ReportGate() { gate().lock(); }

ReportGate::~ReportGate() { gate().unlock(); }

// Polls rather than waiting with a timeout: the timed waits of the C library are invisible to
// some thread checkers, and this runs once per process.
void close_report_gate() noexcept {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!gate().try_lock() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace runner
