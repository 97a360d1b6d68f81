// A child for the Windows process tests: reports what it was started with.
//
//   process_probe args ...         each argument as CommandLineToArgvW and as the C runtime
//                                  split it, each followed by a NUL byte, the two lists
//                                  separated by a line feed
//   process_probe env NAME...      each variable's value (or "<absent>"), one per line
//   process_probe exit CODE        exits with CODE (a signed 32-bit number)
//   process_probe stdin            "eof after N bytes" once standard input ends
//   process_probe grandchild       starts `process_probe sleep` sharing its output pipes,
//                                  prints that child's process id and exits at once
//   process_probe breakaway        as grandchild, but asks for the child to leave the job
//                                  (CREATE_BREAKAWAY_FROM_JOB) and, when that is refused, starts
//                                  it in the job; prints "PID refused" or "PID left"
//   process_probe tree FILE        starts `process_probe sleep`, writes "TOOL GRANDCHILD" (the
//                                  two process ids) to FILE, prints "started" and sleeps a minute
//   process_probe sleep [MS]       sleeps for MS milliseconds (a minute by default)
//   process_probe colour           writes "ok" in green and "!" through the runner's terminal
//   process_probe hang WORD        prints "started WORD", "waiting" on standard error, starts
//                                  `process_probe sleep` sharing its outputs and sleeps a minute

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"
#include "runner/console/console_terminal.h"

namespace {

void out(const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

int report_args() {
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 2; i < count; ++i) out(platform::windows::to_utf8_lossy(split[i]) + '\0');
  ::LocalFree(split);
  out("\n");
  for (int i = 2; i < __argc; ++i) out(platform::windows::to_utf8_lossy(__wargv[i]) + '\0');
  return 0;
}

int report_env(int argc, wchar_t** argv) {
  for (int i = 2; i < argc; ++i) {
    wchar_t value[4096];
    ::SetLastError(ERROR_SUCCESS);
    const DWORD size = ::GetEnvironmentVariableW(argv[i], value, 4096);
    if (size == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND)
      out("<absent>\n");
    else
      out(platform::windows::to_utf8_lossy(std::wstring_view(value, size)) + "\n");
  }
  return 0;
}

int count_stdin() {
  char buffer[4096];
  std::size_t total = 0;
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) total += got;
  out("eof after " + std::to_string(total) + " bytes\n");
  return 0;
}

DWORD start_sleeper() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command_line = L"\"" + std::wstring(self) + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(self, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return 0;
  platform::windows::Handle thread(info.hThread);
  platform::windows::Handle process(info.hProcess);
  thread.reset();
  process.reset();
  return info.dwProcessId;
}

// Written beside the file and renamed into place, so that a reader never sees half of it.
int start_tree(const wchar_t* file) {
  const DWORD grandchild = start_sleeper();
  if (grandchild == 0) return 2;
  const std::string ids = std::to_string(::GetCurrentProcessId()) + " " + std::to_string(grandchild);
  const std::wstring partial = std::wstring(file) + L".part";
  platform::windows::Handle handle(
      ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!handle) return 3;
  DWORD written = 0;
  const BOOL wrote = ::WriteFile(handle.get(), ids.data(), static_cast<DWORD>(ids.size()), &written, nullptr);
  handle.reset();
  if (!wrote || !::MoveFileExW(partial.c_str(), file, MOVEFILE_REPLACE_EXISTING)) return 4;
  out("started\n");
  std::fflush(stdout);
  ::Sleep(60000);
  return 0;
}

// Starts `process_probe sleep` with this process's standard streams, with `break_away` asking to
// leave the job; its id, or 0. `left` tells whether the child is outside the job.
DWORD start_grandchild_quietly(bool break_away = false, bool* left = nullptr) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command_line = L"\"" + std::wstring(self) + L"\" sleep";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  bool outside = break_away && ::CreateProcessW(self, command_line.data(), nullptr, nullptr, TRUE,
                                                CREATE_BREAKAWAY_FROM_JOB, nullptr, nullptr, &startup, &info);
  if (!outside && !::CreateProcessW(self, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
    return 0;
  platform::windows::Handle thread(info.hThread);
  platform::windows::Handle process(info.hProcess);
  // Whether the system kept it in the job all the same (Wine may accept the flag silently).
  BOOL in_job = FALSE;
  if (outside && ::IsProcessInJob(process.get(), nullptr, &in_job) && in_job) outside = false;
  if (left != nullptr) *left = outside;
  thread.reset();
  process.reset();
  return info.dwProcessId;
}

// A tool that never ends and whose child would hold its outputs open after it.
int hang(const wchar_t* word) {
  out("started " + platform::windows::to_utf8_lossy(word) + "\n");
  std::fflush(stdout);
  std::fputs("waiting\n", stderr);
  std::fflush(stderr);
  if (start_grandchild_quietly() == 0) return 2;
  ::Sleep(60000);
  return 0;
}

int start_grandchild(bool break_away = false) {
  bool left = false;
  const DWORD grandchild = start_grandchild_quietly(break_away, &left);
  if (grandchild == 0) return 2;
  out(std::to_string(grandchild) + (!break_away ? "\n" : left ? " left\n" : " refused\n"));
  std::fflush(stdout);
  return 0;
}

int colour() {
  auto terminal = runner::open_stdout_terminal();
  (void)terminal->set_foreground(2);
  (void)terminal->write("ok");
  (void)terminal->reset_attributes();
  (void)terminal->write("!");
  (void)terminal->flush();
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"args") return report_args();
  if (mode == L"env") return report_env(argc, argv);
  if (mode == L"exit" && argc > 2) ::ExitProcess(static_cast<UINT>(std::wcstoll(argv[2], nullptr, 10)));
  if (mode == L"stdin") return count_stdin();
  if (mode == L"grandchild") return start_grandchild();
  if (mode == L"breakaway") return start_grandchild(true);
  if (mode == L"tree" && argc > 2) return start_tree(argv[2]);
  if (mode == L"sleep") {
    ::Sleep(argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 60000);
    return 0;
  }
  if (mode == L"colour") return colour();
  if (mode == L"hang" && argc > 2) return hang(argv[2]);
  return 125;
}
