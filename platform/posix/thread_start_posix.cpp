// Every thread the process creates goes through pthread_create: std::thread and std::async
// call it from inside the C++ library, so a link-time wrap of the executable's own calls would
// miss them. Defining the symbol in the executable (which exports it, being linked with
// -rdynamic) interposes it for the whole process; the real one is found next in lookup order.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "platform/threads.h"

// A sanitizer runtime linked into the executable intercepts pthread_create itself, under this
// name; going around it would hide the thread from the sanitizer.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

namespace platform {
namespace {

using CreateThread = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<const ThreadStartHook*> installed_hook{nullptr};

CreateThread next_create_thread() {
  if (&__interceptor_pthread_create != nullptr) return &__interceptor_pthread_create;
  return reinterpret_cast<CreateThread>(dlsym(RTLD_NEXT, "pthread_create"));
}

struct StartRecord {
  const ThreadStartHook* hook;
  void* inherited;
  void* (*routine)(void*);
  void* argument;
};

extern "C" void* start_with_hook(void* raw) {
  const StartRecord record = *static_cast<StartRecord*>(raw);
  delete static_cast<StartRecord*>(raw);
  return record.hook->run(record.inherited, record.routine, record.argument);
}

}  // namespace

bool set_thread_start_hook(const ThreadStartHook* hook) {
  installed_hook.store(hook);
  return true;
}

}  // namespace platform

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
  static const platform::CreateThread create = platform::next_create_thread();
  if (create == nullptr) return EAGAIN;
  const platform::ThreadStartHook* hook = platform::installed_hook.load();
  void* inherited = hook != nullptr ? hook->inherit() : nullptr;
  if (inherited == nullptr) return create(thread, attributes, routine, argument);

  auto* record = new (std::nothrow) platform::StartRecord{hook, inherited, routine, argument};
  if (record == nullptr) {
    hook->discard(inherited);
    return EAGAIN;
  }
  const int error = create(thread, attributes, platform::start_with_hook, record);
  if (error != 0) {
    hook->discard(inherited);
    delete record;
  }
  return error;
}
