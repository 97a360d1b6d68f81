// Frames are captured with CaptureStackBackTrace. Each is shown as its module and the offset
// into it ("golden_zix.exe+0x1a2b3"), which a debugger or addr2line resolves against the
// module's debug information, and, where DbgHelp knows a symbol for it, the symbol's name
// (demangled) in front.

#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/backtrace.h"
#include "platform/windows/wide_text.h"

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace platform {
namespace {

// The parts of DbgHelp used here, loaded on first use: it is not on every system in the same
// version, and a missing one costs only the names.
struct DbgHelp {
  using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
  using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
  using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, void*);
  SymFromAddrFn from_address = nullptr;

  DbgHelp() {
    const HMODULE module = ::LoadLibraryW(L"dbghelp.dll");
    if (module == nullptr) return;
    const auto set_options =
        reinterpret_cast<SymSetOptionsFn>(reinterpret_cast<void*>(::GetProcAddress(module, "SymSetOptions")));
    const auto initialize =
        reinterpret_cast<SymInitializeFn>(reinterpret_cast<void*>(::GetProcAddress(module, "SymInitialize")));
    const auto lookup =
        reinterpret_cast<SymFromAddrFn>(reinterpret_cast<void*>(::GetProcAddress(module, "SymFromAddr")));
    if (set_options == nullptr || initialize == nullptr || lookup == nullptr) return;
    constexpr DWORD undecorated_names_deferred_loads = 0x00000002 | 0x00000004;
    set_options(undecorated_names_deferred_loads);
    if (initialize(::GetCurrentProcess(), nullptr, TRUE)) from_address = lookup;
  }
};

// DbgHelp calls are not thread-safe; failures on several threads take turns.
std::mutex dbghelp_mutex;

std::string symbol_name(DWORD64 address) {
  static DbgHelp dbghelp;  // initialised under dbghelp_mutex
  if (dbghelp.from_address == nullptr) return {};
  // SYMBOL_INFO with room for the name after it.
  constexpr std::size_t max_name = 1024;
  alignas(SYMBOL_INFO) unsigned char storage[sizeof(SYMBOL_INFO) + max_name];
  auto* info = reinterpret_cast<SYMBOL_INFO*>(storage);
  std::fill(std::begin(storage), std::end(storage), 0);
  info->SizeOfStruct = sizeof(SYMBOL_INFO);
  info->MaxNameLen = max_name;
  DWORD64 displacement = 0;
  if (!dbghelp.from_address(::GetCurrentProcess(), address, &displacement, info)) return {};
  const std::string name(info->Name, std::min<std::size_t>(info->NameLen, max_name));
#if defined(__GNUC__)
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                   std::free);
  if (status == 0 && demangled) return demangled.get();
#endif
  return name;
}

std::string module_and_offset(void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
  }
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring_view name(path, length);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%llx",
                static_cast<unsigned long long>(static_cast<char*>(address) - reinterpret_cast<char*>(module)));
  return windows::to_utf8_lossy(name) + offset;
}

}  // namespace

std::string capture_backtrace(bool full) {
  constexpr int max_frames = 62;  // the limit of CaptureStackBackTrace on older systems
  void* frames[max_frames];
  const int count = ::CaptureStackBackTrace(0, max_frames, frames, nullptr);
  std::string out = "stack backtrace:\n";
  // A short trace leaves out the frames of the failure machinery itself.
  const int first = full ? 0 : std::min(count, 3);
  const std::lock_guard lock(dbghelp_mutex);
  for (int i = first; i < count; ++i) {
    out += "  " + std::to_string(i - first) + ": ";
    const std::string where = module_and_offset(frames[i]);
    // A return address points after the call; the call itself is one byte earlier.
    const std::string name = symbol_name(reinterpret_cast<DWORD64>(frames[i]) - 1);
    out += name.empty() ? where : name + "  [" + where + "]";
    out += '\n';
  }
  return out;
}

}  // namespace platform
