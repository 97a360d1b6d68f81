// Threads start through winpthreads' pthread_create (std::thread and std::async), the C
// runtime's _beginthreadex and _beginthread, or kernel32's CreateThread.
//
// pthread_create is wrapped at link time (-Wl,--wrap, set on the runner's users), so that the
// hook runs inside winpthreads' own thread routine: it gives the thread its pthread identity
// (and with it MinGW's emulated thread-local storage) only there, and it guards the routine
// with an exception filter that a C++ exception must not reach.
//
// The other three are imports: in a -static build every such call in the executable goes
// through its import table, whose entries are pointed here once. A call the executable's own
// code never imports is made by no code of the executable either.

#include <pthread.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/threads.h"
#include "platform/windows/import_table.h"

namespace platform {
namespace {

using BeginThreadEx = std::uintptr_t(__cdecl*)(void*, unsigned, unsigned(__stdcall*)(void*), void*, unsigned,
                                               unsigned*);
using BeginThread = std::uintptr_t(__cdecl*)(void(__cdecl*)(void*), unsigned, void*);
using CreateThreadFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD);

void* original_beginthreadex = nullptr;
void* original_beginthread = nullptr;
void* original_create_thread = nullptr;

std::atomic<const ThreadStartHook*> installed_hook{nullptr};

// Set while pthread_create runs on this thread: the _beginthreadex it calls is left alone, the
// thread being hooked already. (Trivially destructible, so sound with emulated storage.)
thread_local bool starting_pthread = false;

enum class StartKind { pthread, begin_thread_ex, begin_thread, create_thread };

struct StartRecord {
  const ThreadStartHook* hook;
  void* inherited;
  StartKind kind;
  void* start;
  void* argument;
};

// The hook runs a routine of one shape; each kind of start routine is called through it.
void* call_start(void* raw) {
  const auto* record = static_cast<const StartRecord*>(raw);
  switch (record->kind) {
    case StartKind::pthread:
      return reinterpret_cast<void* (*)(void*)>(record->start)(record->argument);
    case StartKind::begin_thread_ex:
      return reinterpret_cast<void*>(
          static_cast<std::uintptr_t>(reinterpret_cast<unsigned(__stdcall*)(void*)>(record->start)(record->argument)));
    case StartKind::begin_thread:
      reinterpret_cast<void(__cdecl*)(void*)>(record->start)(record->argument);
      return nullptr;
    case StartKind::create_thread:
      return reinterpret_cast<void*>(
          static_cast<std::uintptr_t>(reinterpret_cast<LPTHREAD_START_ROUTINE>(record->start)(record->argument)));
  }
  return nullptr;
}

void* run_record(void* raw) {
  StartRecord record = *static_cast<StartRecord*>(raw);
  delete static_cast<StartRecord*>(raw);
  return record.hook->run(record.inherited, call_start, &record);
}

void* start_pthread(void* raw) { return run_record(raw); }

unsigned __stdcall start_begin_thread_ex(void* raw) {
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(run_record(raw)));
}

void __cdecl start_begin_thread(void* raw) { (void)run_record(raw); }

DWORD WINAPI start_create_thread(LPVOID raw) {
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(run_record(raw)));
}

/// The record that carries what the new thread inherits, or null to start it untouched (no
/// hook, nothing to inherit, or no memory, in which case `failed` is set).
StartRecord* prepare(StartKind kind, void* start, void* argument, bool& failed) {
  failed = false;
  const ThreadStartHook* hook = installed_hook.load();
  void* inherited = hook != nullptr ? hook->inherit() : nullptr;
  if (inherited == nullptr) return nullptr;
  auto* record = new (std::nothrow) StartRecord{hook, inherited, kind, start, argument};
  if (record == nullptr) {
    hook->discard(inherited);
    failed = true;
  }
  return record;
}

void abandon(StartRecord* record) {
  record->hook->discard(record->inherited);
  delete record;
}

std::uintptr_t __cdecl hooked_beginthreadex(void* security, unsigned stack_size, unsigned(__stdcall* start)(void*),
                                            void* argument, unsigned flags, unsigned* thread_id) {
  const auto original = reinterpret_cast<BeginThreadEx>(original_beginthreadex);
  if (starting_pthread) return original(security, stack_size, start, argument, flags, thread_id);
  bool failed = false;
  StartRecord* record = prepare(StartKind::begin_thread_ex, reinterpret_cast<void*>(start), argument, failed);
  if (failed) {
    errno = EAGAIN;
    return 0;
  }
  if (record == nullptr) return original(security, stack_size, start, argument, flags, thread_id);
  const std::uintptr_t thread = original(security, stack_size, start_begin_thread_ex, record, flags, thread_id);
  if (thread == 0) abandon(record);
  return thread;
}

std::uintptr_t __cdecl hooked_beginthread(void(__cdecl* start)(void*), unsigned stack_size, void* argument) {
  const auto original = reinterpret_cast<BeginThread>(original_beginthread);
  bool failed = false;
  StartRecord* record = prepare(StartKind::begin_thread, reinterpret_cast<void*>(start), argument, failed);
  if (failed) {
    errno = EAGAIN;
    return static_cast<std::uintptr_t>(-1);
  }
  if (record == nullptr) return original(start, stack_size, argument);
  const std::uintptr_t thread = original(start_begin_thread, stack_size, record);
  if (thread == static_cast<std::uintptr_t>(-1)) abandon(record);
  return thread;
}

HANDLE WINAPI hooked_create_thread(LPSECURITY_ATTRIBUTES security, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                                   LPVOID argument, DWORD flags, LPDWORD thread_id) {
  const auto original = reinterpret_cast<CreateThreadFn>(original_create_thread);
  bool failed = false;
  StartRecord* record = prepare(StartKind::create_thread, reinterpret_cast<void*>(start), argument, failed);
  if (failed) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (record == nullptr) return original(security, stack_size, start, argument, flags, thread_id);
  const HANDLE thread = original(security, stack_size, start_create_thread, record, flags, thread_id);
  if (thread == nullptr) abandon(record);
  return thread;
}

/// Marks the calling thread as inside pthread_create for the life of the object.
class StartingPthread {
 public:
  StartingPthread() { starting_pthread = true; }
  ~StartingPthread() { starting_pthread = false; }
  StartingPthread(const StartingPthread&) = delete;
  StartingPthread& operator=(const StartingPthread&) = delete;
};

bool patch_thread_starts() {
  static const bool patched = [] {
    const windows::ImportPatch patches[] = {
        {"_beginthreadex", reinterpret_cast<void*>(&hooked_beginthreadex), &original_beginthreadex},
        {"_beginthread", reinterpret_cast<void*>(&hooked_beginthread), &original_beginthread},
        {"CreateThread", reinterpret_cast<void*>(&hooked_create_thread), &original_create_thread},
    };
    (void)windows::patch_executable_imports(patches);
    return true;
  }();
  return patched;
}

}  // namespace

bool set_thread_start_hook(const ThreadStartHook* hook) {
  // Patched once and left so: a thread may be inside a replacement at any time, and with no
  // hook installed each replacement is a plain call of the original.
  if (!patch_thread_starts()) return false;
  installed_hook.store(hook);
  return true;
}

}  // namespace platform

extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                                     void* argument) {
  const platform::StartingPthread starting;
  bool failed = false;
  platform::StartRecord* record =
      platform::prepare(platform::StartKind::pthread, reinterpret_cast<void*>(routine), argument, failed);
  if (failed) return EAGAIN;
  if (record == nullptr) return __real_pthread_create(thread, attributes, routine, argument);
  const int error = __real_pthread_create(thread, attributes, platform::start_pthread, record);
  if (error != 0) platform::abandon(record);
  return error;
}
