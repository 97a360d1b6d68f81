#include <windows.h>

#include "platform/live_resources_platform.h"
#include "platform/windows/long_path.h"

namespace platform::live {

namespace {
// What the processes of a job that the clean-up ended report as their exit status.
constexpr UINT ended_exit_code = 1;
}  // namespace

// A tool's tree is its job object (see run_process): ending the job ends every process in it,
// and nothing the tool starts can leave the job. A handle that run_process has already closed
// and that names something else by now is no job, so the call fails harmlessly.
void end_process_tree(ProcessTree tree) noexcept {
  ::TerminateJobObject(reinterpret_cast<HANDLE>(tree), ended_exit_code);
}

std::optional<SystemError> delete_file(const std::string& path) noexcept {
  try {
    if (::DeleteFileW(windows::long_path(path).c_str())) return std::nullopt;
  } catch (...) {
    return SystemError{ERROR_NOT_ENOUGH_MEMORY};
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
  return SystemError{static_cast<int>(error)};
}

}  // namespace platform::live

namespace platform::live {

// Nothing leaves a job: ending the trees has ended everything.
void end_escaped_processes() noexcept {}

}  // namespace platform::live
