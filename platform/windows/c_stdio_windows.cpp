// The C runtime's FILE has no streams that hand writes to a callback, so the executable's calls
// of the runtime's output functions are redirected instead, through its import table (a
// -static build routes libstdc++, winpthreads and the MinGW printf through it too). A write to
// stdout or stderr then reaches the writer on the writing thread; every other stream, and
// every call while nothing is routed, goes on to the runtime's own function.
//
// MinGW's printf formats by itself and hands the runtime one character at a time, inside the
// runtime's lock of the stream; the characters a thread writes while it holds that lock are
// gathered and handed on as one write when it lets go, so a call's output stays whole.

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "platform/c_stdio.h"
#include "platform/fd_io.h"
#include "platform/thread_local_object.h"
#include "platform/windows/import_table.h"

namespace platform {
namespace {

std::atomic<CStdioWriter> routed_writer{nullptr};

// The runtime's functions as the import table held them (null where nothing imports one).
void* original_fputc = nullptr;
void* original_putc = nullptr;
void* original_fputc_nolock = nullptr;
void* original_putc_nolock = nullptr;
void* original_putchar = nullptr;
void* original_fputchar = nullptr;
void* original_fputs = nullptr;
void* original_puts = nullptr;
void* original_fwrite = nullptr;
void* original_fwrite_nolock = nullptr;
void* original_printf = nullptr;
void* original_vprintf = nullptr;
void* original_fprintf = nullptr;
void* original_vfprintf = nullptr;
void* original_common_vfprintf = nullptr;
void* original_lock = nullptr;
void* original_unlock = nullptr;
void* original_lock_file = nullptr;
void* original_unlock_file = nullptr;
void* original_fputwc = nullptr;
void* original_putwc = nullptr;
void* original_fputws = nullptr;
void* original_putws = nullptr;
void* original_putwchar = nullptr;
void* original_vfwprintf = nullptr;

template <class Function>
Function original(void* pointer) {
  return reinterpret_cast<Function>(pointer);
}

/// The module of the C runtime that the executable imports, found from any function it gave.
HMODULE runtime_module() {
  static const HMODULE module = [] {
    for (void* function : {original_fputc, original_fwrite, original_fputs, original_puts, original_putchar}) {
      HMODULE found = nullptr;
      if (function != nullptr &&
          ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(function), &found))
        return found;
    }
    return HMODULE{nullptr};
  }();
  return module;
}

/// A function of the executable's C runtime by name, for the calls it makes no import of.
template <class Function>
Function runtime_function(const char* name) {
  const HMODULE module = runtime_module();
  return module != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                           : nullptr;
}

/// The descriptor a routed stream stands for, or -1 for a stream that goes its own way.
int routed_fd(FILE* stream) {
  if (routed_writer.load() == nullptr) return -1;
  if (stream == stdout) return stdout_fd;
  if (stream == stderr) return stderr_fd;
  return -1;
}

// The routed stream whose runtime lock the calling thread holds, and how often. Plain values,
// so that the many lock calls of unrouted streams cost no per-thread object.
thread_local int held_fd = -1;
thread_local int held_depth = 0;

/// What the calling thread wrote to the held stream since it took the lock.
std::string& held_bytes() {
  return thread_local_object([] { return std::string(); });
}

bool hand_on(int fd, std::string_view bytes) {
  const CStdioWriter writer = routed_writer.load();
  return writer != nullptr ? writer(fd, bytes) : write_all(fd, bytes) == 0;
}

bool emit(int fd, std::string_view bytes) {
  if (held_depth > 0 && held_fd == fd) {
    held_bytes().append(bytes);
    return true;
  }
  return hand_on(fd, bytes);
}

void hold(int fd) {
  if (held_depth > 0 && held_fd != fd) return;  // another stream is held: this one writes at once
  held_fd = fd;
  ++held_depth;
}

void release(int fd) {
  if (held_depth == 0 || held_fd != fd) return;
  if (--held_depth > 0) return;
  std::string bytes;
  bytes.swap(held_bytes());
  // A failed write cannot be reported from here: the call it belongs to has returned already.
  if (!bytes.empty()) (void)hand_on(fd, bytes);
}

// The runtime's lock numbers of its first stream slots: MinGW's _lock_file takes the lock
// _STREAM_LOCKS + slot through _lock, and stdout and stderr are slots 1 and 2.
constexpr int stream_locks = 16;

/// The descriptor of the standard stream whose runtime lock `lock` is, or -1.
int fd_of_lock(int lock) {
  if (lock == stream_locks + 1) return stdout_fd;
  if (lock == stream_locks + 2) return stderr_fd;
  return -1;
}

std::optional<std::string> format_text(const char* format, va_list arguments) {
  using Count = int(__cdecl*)(const char*, va_list);
  using Print = int(__cdecl*)(char*, std::size_t, const char*, va_list);
  static const auto count = runtime_function<Count>("_vscprintf");
  static const auto print = runtime_function<Print>("_vsnprintf");
  if (count == nullptr || print == nullptr) return std::nullopt;
  va_list copy;
  va_copy(copy, arguments);
  const int size = count(format, copy);
  va_end(copy);
  if (size < 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  if (print(text.data(), text.size(), format, arguments) < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(size));
  return text;
}

int print_routed(int fd, const char* format, va_list arguments) {
  const std::optional<std::string> text = format_text(format, arguments);
  if (!text || !emit(fd, *text)) return -1;
  return static_cast<int>(text->size());
}

int __cdecl routed_vfprintf(FILE* stream, const char* format, va_list arguments) {
  if (const int fd = routed_fd(stream); fd >= 0) return print_routed(fd, format, arguments);
  using Function = int(__cdecl*)(FILE*, const char*, va_list);
  static const auto fallback = runtime_function<Function>("vfprintf");
  const auto function = original_vfprintf != nullptr ? original<Function>(original_vfprintf) : fallback;
  return function != nullptr ? function(stream, format, arguments) : -1;
}

int __cdecl routed_vprintf(const char* format, va_list arguments) { return routed_vfprintf(stdout, format, arguments); }

int __cdecl routed_fprintf(FILE* stream, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = routed_vfprintf(stream, format, arguments);
  va_end(arguments);
  return result;
}

int __cdecl routed_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = routed_vfprintf(stdout, format, arguments);
  va_end(arguments);
  return result;
}

// The Universal C Runtime's one entry point of the fprintf family.
int __cdecl routed_common_vfprintf(unsigned __int64 options, FILE* stream, const char* format, _locale_t locale,
                                   va_list arguments) {
  using Function = int(__cdecl*)(unsigned __int64, FILE*, const char*, _locale_t, va_list);
  const int fd = routed_fd(stream);
  if (fd < 0) return original<Function>(original_common_vfprintf)(options, stream, format, locale, arguments);
  using Print = int(__cdecl*)(unsigned __int64, char*, std::size_t, const char*, _locale_t, va_list);
  static const auto print = runtime_function<Print>("__stdio_common_vsprintf");
  if (print == nullptr) return -1;
  // Standard snprintf behaviour: the length needed when the buffer is too small.
  constexpr unsigned __int64 standard_snprintf = 2;
  va_list copy;
  va_copy(copy, arguments);
  const int size = print(options | standard_snprintf, nullptr, 0, format, locale, copy);
  va_end(copy);
  if (size < 0) return -1;
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  if (print(options | standard_snprintf, text.data(), text.size(), format, locale, arguments) < 0) return -1;
  text.resize(static_cast<std::size_t>(size));
  return emit(fd, text) ? size : -1;
}

int put_routed(int fd, int character) {
  const char byte = static_cast<char>(character);
  return emit(fd, std::string_view(&byte, 1)) ? static_cast<unsigned char>(byte) : EOF;
}

using PutFunction = int(__cdecl*)(int, FILE*);

int __cdecl routed_fputc(int character, FILE* stream) {
  if (const int fd = routed_fd(stream); fd >= 0) return put_routed(fd, character);
  return original<PutFunction>(original_fputc)(character, stream);
}

int __cdecl routed_putc(int character, FILE* stream) {
  if (const int fd = routed_fd(stream); fd >= 0) return put_routed(fd, character);
  return original<PutFunction>(original_putc)(character, stream);
}

int __cdecl routed_fputc_nolock(int character, FILE* stream) {
  if (const int fd = routed_fd(stream); fd >= 0) return put_routed(fd, character);
  return original<PutFunction>(original_fputc_nolock)(character, stream);
}

int __cdecl routed_putc_nolock(int character, FILE* stream) {
  if (const int fd = routed_fd(stream); fd >= 0) return put_routed(fd, character);
  return original<PutFunction>(original_putc_nolock)(character, stream);
}

int __cdecl routed_putchar(int character) {
  if (const int fd = routed_fd(stdout); fd >= 0) return put_routed(fd, character);
  return original<int(__cdecl*)(int)>(original_putchar)(character);
}

int __cdecl routed_fputchar(int character) {
  if (const int fd = routed_fd(stdout); fd >= 0) return put_routed(fd, character);
  return original<int(__cdecl*)(int)>(original_fputchar)(character);
}

int __cdecl routed_fputs(const char* text, FILE* stream) {
  if (const int fd = routed_fd(stream); fd >= 0) return emit(fd, text) ? 0 : EOF;
  return original<int(__cdecl*)(const char*, FILE*)>(original_fputs)(text, stream);
}

int __cdecl routed_puts(const char* text) {
  if (const int fd = routed_fd(stdout); fd >= 0) {
    std::string line(text);
    line.push_back('\n');
    return emit(fd, line) ? 0 : EOF;
  }
  return original<int(__cdecl*)(const char*)>(original_puts)(text);
}

using WriteFunction = std::size_t(__cdecl*)(const void*, std::size_t, std::size_t, FILE*);

std::size_t write_routed(int fd, const void* data, std::size_t size, std::size_t count) {
  if (size == 0 || count == 0) return 0;
  return emit(fd, std::string_view(static_cast<const char*>(data), size * count)) ? count : 0;
}

std::size_t __cdecl routed_fwrite(const void* data, std::size_t size, std::size_t count, FILE* stream) {
  if (const int fd = routed_fd(stream); fd >= 0) return write_routed(fd, data, size, count);
  return original<WriteFunction>(original_fwrite)(data, size, count, stream);
}

std::size_t __cdecl routed_fwrite_nolock(const void* data, std::size_t size, std::size_t count, FILE* stream) {
  if (const int fd = routed_fd(stream); fd >= 0) return write_routed(fd, data, size, count);
  return original<WriteFunction>(original_fwrite_nolock)(data, size, count, stream);
}

void __cdecl routed_lock(int lock) {
  original<void(__cdecl*)(int)>(original_lock)(lock);
  if (const int fd = fd_of_lock(lock); fd >= 0 && routed_writer.load() != nullptr) hold(fd);
}

// Released whether or not routing still holds, so that what was gathered goes out.
void __cdecl routed_unlock(int lock) {
  if (const int fd = fd_of_lock(lock); fd >= 0) release(fd);
  original<void(__cdecl*)(int)>(original_unlock)(lock);
}

void __cdecl routed_lock_file(FILE* stream) {
  original<void(__cdecl*)(FILE*)>(original_lock_file)(stream);
  if (const int fd = routed_fd(stream); fd >= 0) hold(fd);
}

void __cdecl routed_unlock_file(FILE* stream) {
  if (stream == stdout) release(stdout_fd);
  if (stream == stderr) release(stderr_fd);
  original<void(__cdecl*)(FILE*)>(original_unlock_file)(stream);
}

// Wide output to a routed stream fails, as it does where the streams are routed by other means:
// the capture holds bytes, and which encoding the runtime would have chosen is its own affair.
using WidePutFunction = wint_t(__cdecl*)(wchar_t, FILE*);

wint_t __cdecl routed_fputwc(wchar_t character, FILE* stream) {
  if (routed_fd(stream) >= 0) return WEOF;
  return original<WidePutFunction>(original_fputwc)(character, stream);
}

wint_t __cdecl routed_putwc(wchar_t character, FILE* stream) {
  if (routed_fd(stream) >= 0) return WEOF;
  return original<WidePutFunction>(original_putwc)(character, stream);
}

wint_t __cdecl routed_putwchar(wchar_t character) {
  if (routed_fd(stdout) >= 0) return WEOF;
  return original<wint_t(__cdecl*)(wchar_t)>(original_putwchar)(character);
}

int __cdecl routed_fputws(const wchar_t* text, FILE* stream) {
  if (routed_fd(stream) >= 0) return EOF;
  return original<int(__cdecl*)(const wchar_t*, FILE*)>(original_fputws)(text, stream);
}

int __cdecl routed_putws(const wchar_t* text) {
  if (routed_fd(stdout) >= 0) return EOF;
  return original<int(__cdecl*)(const wchar_t*)>(original_putws)(text);
}

int __cdecl routed_vfwprintf(FILE* stream, const wchar_t* format, va_list arguments) {
  if (routed_fd(stream) >= 0) return -1;
  return original<int(__cdecl*)(FILE*, const wchar_t*, va_list)>(original_vfwprintf)(stream, format, arguments);
}

bool patch_c_stdio() {
  static const bool patched = [] {
    const windows::ImportPatch patches[] = {
        {"fputc", reinterpret_cast<void*>(&routed_fputc), &original_fputc},
        {"putc", reinterpret_cast<void*>(&routed_putc), &original_putc},
        {"_fputc_nolock", reinterpret_cast<void*>(&routed_fputc_nolock), &original_fputc_nolock},
        {"_putc_nolock", reinterpret_cast<void*>(&routed_putc_nolock), &original_putc_nolock},
        {"putchar", reinterpret_cast<void*>(&routed_putchar), &original_putchar},
        {"_fputchar", reinterpret_cast<void*>(&routed_fputchar), &original_fputchar},
        {"fputs", reinterpret_cast<void*>(&routed_fputs), &original_fputs},
        {"puts", reinterpret_cast<void*>(&routed_puts), &original_puts},
        {"fwrite", reinterpret_cast<void*>(&routed_fwrite), &original_fwrite},
        {"_fwrite_nolock", reinterpret_cast<void*>(&routed_fwrite_nolock), &original_fwrite_nolock},
        {"printf", reinterpret_cast<void*>(&routed_printf), &original_printf},
        {"vprintf", reinterpret_cast<void*>(&routed_vprintf), &original_vprintf},
        {"fprintf", reinterpret_cast<void*>(&routed_fprintf), &original_fprintf},
        {"vfprintf", reinterpret_cast<void*>(&routed_vfprintf), &original_vfprintf},
        {"__stdio_common_vfprintf", reinterpret_cast<void*>(&routed_common_vfprintf), &original_common_vfprintf},
        {"_lock", reinterpret_cast<void*>(&routed_lock), &original_lock},
        {"_unlock", reinterpret_cast<void*>(&routed_unlock), &original_unlock},
        {"_lock_file", reinterpret_cast<void*>(&routed_lock_file), &original_lock_file},
        {"_unlock_file", reinterpret_cast<void*>(&routed_unlock_file), &original_unlock_file},
        {"fputwc", reinterpret_cast<void*>(&routed_fputwc), &original_fputwc},
        {"putwc", reinterpret_cast<void*>(&routed_putwc), &original_putwc},
        {"putwchar", reinterpret_cast<void*>(&routed_putwchar), &original_putwchar},
        {"fputws", reinterpret_cast<void*>(&routed_fputws), &original_fputws},
        {"_putws", reinterpret_cast<void*>(&routed_putws), &original_putws},
        {"vfwprintf", reinterpret_cast<void*>(&routed_vfwprintf), &original_vfwprintf},
    };
    return windows::patch_executable_imports(patches) > 0;
  }();
  return patched;
}

}  // namespace

bool route_c_stdio(CStdioWriter writer) {
  // Patched once and left so: with no writer set, every replacement calls the runtime's own
  // function, and a thread still inside one when routing ends finishes its call either way.
  if (!patch_c_stdio()) return false;
  if (routed_writer.load() == nullptr) {
    // What the runtime buffered so far goes out ahead of everything routed.
    (void)std::fflush(stdout);
    (void)std::fflush(stderr);
  }
  routed_writer.store(writer);
  return true;
}

void restore_c_stdio() { routed_writer.store(nullptr); }

// Each C call's bytes reach the writer in one piece (gathered while the runtime's lock is held
// where the runtime writes character by character), so a write made another way always falls
// between two C calls without a lock of its own.
CStdioLock::CStdioLock(int) : stream_(nullptr) {}

CStdioLock::~CStdioLock() = default;

}  // namespace platform
