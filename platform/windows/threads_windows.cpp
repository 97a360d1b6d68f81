/*
 * Windows calls behind the current thread's id, its name and the number of processors the process
 * can use.
 */
#include <windows.h>

#include <bit>

#include "platform/threads.h"
#include "platform/windows/wide_text.h"

namespace platform {

std::uint64_t current_os_thread_id() { return ::GetCurrentThreadId(); }

void set_os_thread_name(std::string_view name) {
  // SetThreadDescription exists from Windows 10 1607 on; older systems keep threads unnamed.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Looked up by name once, on the first call; a direct import would stop the program from loading
  // where the function is absent.
  static const auto set_description = reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description == nullptr) return;
  const std::wstring wide = windows::to_wide(name);
  (void)set_description(::GetCurrentThread(), wide.c_str());
}

std::optional<std::size_t> available_processors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  // Each set bit is one usable processor: mask 0b1011 gives 3. A failed call or an empty mask
  // falls through to the count over all processor groups.
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0)
    return static_cast<std::size_t>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (count > 0) return static_cast<std::size_t>(count);
  return std::nullopt;
}

}  // namespace platform
