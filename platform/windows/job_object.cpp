#include "platform/windows/job_object.h"

namespace platform::windows {

ToolJob ToolJob::create() {
  const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return ToolJob(nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // Kill-on-close and nothing else: in particular no breakaway limit, so nothing leaves.
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(job);
    ::SetLastError(error);
    return ToolJob(nullptr);
  }
  return ToolJob(job);
}

}  // namespace platform::windows
