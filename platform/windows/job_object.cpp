#include "platform/windows/job_object.h"

namespace platform::windows {

ToolJob ToolJob::create() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return ToolJob();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Kill-on-close and nothing else: in particular no breakaway limit, so nothing leaves.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    const DWORD error = ::GetLastError();
    job.reset();
    ::SetLastError(error);
    return ToolJob();
  }
  return ToolJob(std::move(job));
}

}  // namespace platform::windows
