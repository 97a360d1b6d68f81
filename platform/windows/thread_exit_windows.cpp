// Objects to destroy at thread exit, through fiber-local storage: its callback runs for every
// thread that set a value, when the thread ends, after the C runtime's own thread-local
// storage may be gone (which is why the objects live on the heap).

#include <windows.h>

#include <utility>
#include <vector>

#include "platform/thread_local_object.h"

namespace platform::detail {
namespace {

using Destroyers = std::vector<std::pair<void*, void (*)(void*)>>;

void WINAPI destroy_all(void* value) {
  auto* destroyers = static_cast<Destroyers*>(value);
  // Later objects may use earlier ones, so they go first.
  for (auto it = destroyers->rbegin(); it != destroyers->rend(); ++it) it->second(it->first);
  delete destroyers;
}

DWORD slot() {
  static const DWORD index = ::FlsAlloc(destroy_all);
  return index;
}

}  // namespace

void destroy_at_thread_exit(void* object, void (*destroy)(void*)) {
  const DWORD index = slot();
  if (index == FLS_OUT_OF_INDEXES) return;  // kept for the life of the process instead
  auto* destroyers = static_cast<Destroyers*>(::FlsGetValue(index));
  if (destroyers == nullptr) {
    destroyers = new Destroyers;
    ::FlsSetValue(index, destroyers);
  }
  destroyers->emplace_back(object, destroy);
}

}  // namespace platform::detail
