// A scope is a job object of its own: every program run in it joins the job, nothing leaves it
// (no breakaway limit is set), and ending the scope ends the job.

#include <windows.h>

#include <chrono>
#include <thread>
#include <utility>

#include "platform/live_resources_platform.h"
#include "platform/process_scope.h"
#include "platform/windows/handle.h"
#include "platform/windows/job_object.h"

namespace platform {
namespace {

// What the processes of an ended scope report as their exit status.
constexpr UINT ended_exit_code = 1;

HANDLE job_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Processes that are terminated go on holding their files for a moment.
void wait_until_empty(HANDLE job) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr) ||
        accounting.ActiveProcesses == 0 || std::chrono::steady_clock::now() > give_up)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::variant<ProcessScope, SystemError> ProcessScope::create(const std::string& directory) {
  const live::StartGuard guard;
  if (!guard.allowed()) return SystemError{ERROR_CANCELLED};
  windows::ToolJob job = windows::ToolJob::create();
  if (!job.valid()) return SystemError{static_cast<int>(::GetLastError())};
  const auto handle = reinterpret_cast<std::intptr_t>(job.handle());
  if (!live::add_process_tree(handle)) return SystemError{ERROR_NOT_ENOUGH_MEMORY};
  try {
    ProcessScope scope(directory, handle);
    // The scope owns the handle from here on.
    (void)job.release();
    return scope;
  } catch (...) {
    live::remove_process_tree(handle);
    return SystemError{ERROR_NOT_ENOUGH_MEMORY};
  }
}

ProcessScope::ProcessScope(ProcessScope&& other) noexcept
    : directory_(std::move(other.directory_)), handle_(std::exchange(other.handle_, 0)) {}

ProcessScope& ProcessScope::operator=(ProcessScope&& other) noexcept {
  if (this != &other) {
    close();
    directory_ = std::move(other.directory_);
    handle_ = std::exchange(other.handle_, 0);
  }
  return *this;
}

ProcessScope::~ProcessScope() { close(); }

void ProcessScope::end() noexcept {
  if (handle_ == 0) return;
  ::TerminateJobObject(job_of(handle_), ended_exit_code);
  wait_until_empty(job_of(handle_));
}

void ProcessScope::close() noexcept {
  if (handle_ == 0) return;
  end();
  // Out of the registry before the handle closes: a closed handle's value may name another job.
  live::remove_process_tree(handle_);
  windows::Handle(job_of(std::exchange(handle_, 0))).reset();
}

std::optional<SystemError> end_processes_under(const std::string&) noexcept { return std::nullopt; }

}  // namespace platform
