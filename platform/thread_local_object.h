#pragma once

// A per-thread object with a destructor. mingw-w64 frees its emulated thread-local storage
// before it runs the destructors of thread_local objects, which then crash at thread exit; so
// there each thread's object lives on the heap, and the platform destroys it when the thread
// ends. Elsewhere it is an ordinary thread_local.

#include <type_traits>

namespace platform {

namespace detail {
/// Arranges for `destroy(object)` when the calling thread ends.
void destroy_at_thread_exit(void* object, void (*destroy)(void*));
}  // namespace detail

/// The calling thread's object of the type `make` returns, made by `make` on first use. Each
/// distinct `make` (each lambda) stands for one object per thread.
template <class Make>
std::invoke_result_t<Make>& thread_local_object(Make make) {
  using T = std::invoke_result_t<Make>;
#ifdef __MINGW32__
  thread_local T* object = nullptr;
  if (object == nullptr) {
    object = new T(make());
    detail::destroy_at_thread_exit(object, [](void* p) { delete static_cast<T*>(p); });
  }
  return *object;
#else
  thread_local T object = make();
  return object;
#endif
}

}  // namespace platform
