/*
 * Runs one check over five ways of starting a thread: with the hook installed and a tag set, with
 * the hook and a zero tag, and with no hook. Each table entry starts a thread whose body copies
 * its thread-local tag into the caller's `seen`, and hands back an exit code. The tests install
 * the hook and set the tag on their own thread before walking the table, and clear both at the end
 * because hook and tag outlive a single test.
 */
#include <gtest/gtest.h>
#include <process.h>
#include <windows.h>

#include <functional>
#include <future>
#include <thread>

#include "platform/threads.h"
#include "platform/windows/handle.h"

namespace platform {
namespace {

// A tag that every thread started while the hook is installed inherits from its creator.
// (Trivially destructible, so a plain thread_local is sound with MinGW's emulated storage.)
thread_local int tag = 0;

// A tag of 0 gives null, which the hook's caller takes as nothing to inherit, so the thread starts
// with its own routine and argument.
void* inherit_tag() { return tag != 0 ? new int(tag) : nullptr; }

// Runs on the new thread and owns the copy: it is freed before the routine starts, so nothing is
// left to release however the routine ends.
void* run_with_tag(void* inherited, void* (*routine)(void*), void* argument) {
  tag = *static_cast<int*>(inherited);
  delete static_cast<int*>(inherited);
  return routine(argument);
}

// Frees the copy when the thread could not be started and run_with_tag will therefore not run.
void discard_tag(void* inherited) { delete static_cast<int*>(inherited); }

constexpr ThreadStartHook tag_hook{inherit_tag, run_with_tag, discard_tag};

struct Start {
  const char* how;
  /// Starts a thread that stores its tag in `seen`, waits for it and returns its exit code.
  std::function<DWORD(int& seen)> run;
};

DWORD wait_and_close(windows::Handle thread) {
  DWORD code = 0;
  ::WaitForSingleObject(thread.get(), INFINITE);
  ::GetExitCodeThread(thread.get(), &code);
  thread.reset();
  return code;
}

const Start starts[] = {
    {"std::thread",
     [](int& seen) {
       std::thread([&] { seen = tag; }).join();
       return DWORD{0};
     }},
    {"std::async",
     [](int& seen) {
       std::async(std::launch::async, [&] { seen = tag; }).get();
       return DWORD{0};
     }},
    {"_beginthreadex",
     [](int& seen) {
       auto body = [](void* out) -> unsigned {
         *static_cast<int*>(out) = tag;
         return 41;
       };
       const auto thread = _beginthreadex(nullptr, 0, body, &seen, 0, nullptr);
       // 0xFFFF matches no entry of exit_codes, so a thread that failed to start fails the
       // comparison.
       return thread == 0 ? DWORD{0xFFFF} : wait_and_close(windows::Handle(reinterpret_cast<HANDLE>(thread)));
     }},
    {"CreateThread",
     [](int& seen) {
       auto body = [](LPVOID out) -> DWORD {
         *static_cast<int*>(out) = tag;
         return 42;
       };
       const HANDLE thread = ::CreateThread(nullptr, 0, body, &seen, 0, nullptr);
       return thread == nullptr ? DWORD{0xFFFF} : wait_and_close(windows::Handle(thread));
     }},
    {"_beginthread",
     [](int& seen) {
       struct Shared {
         int* seen;
         HANDLE done;
       };
       // The C runtime closes a _beginthread handle itself when the thread ends, so the entry
       // waits on an event instead of the thread.
       windows::Handle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
       Shared shared{&seen, done.get()};
       auto body = [](void* raw) {
         auto* s = static_cast<Shared*>(raw);
         *s->seen = tag;
         ::SetEvent(s->done);
       };
       const bool started = _beginthread(body, 0, &shared) != static_cast<std::uintptr_t>(-1);
       // `shared` lives on this stack frame, so the frame must stay until the body has signalled.
       if (started) ::WaitForSingleObject(shared.done, INFINITE);
       done.reset();
       return started ? DWORD{0} : DWORD{0xFFFF};
     }},
};

// Matched to `starts` by index; 41 and 42 differ so that a mixed-up start routine shows.
const DWORD exit_codes[] = {0, 0, 41, 42, 0};

TEST(ThreadStartWindows, EveryWayOfStartingAThreadInheritsAndKeepsItsExitCode) {
  ASSERT_TRUE(set_thread_start_hook(&tag_hook));
  tag = 7;
  for (std::size_t i = 0; i < std::size(starts); ++i) {
    // -1 is neither expected tag (7 or 0), so a body that did not run is noticed.
    int seen = -1;
    EXPECT_EQ(starts[i].run(seen), exit_codes[i]) << starts[i].how;
    EXPECT_EQ(seen, 7) << starts[i].how;
  }
  tag = 0;
  (void)set_thread_start_hook(nullptr);
}

TEST(ThreadStartWindows, WithNothingToInheritOrNoHookAThreadStartsUntouched) {
  ASSERT_TRUE(set_thread_start_hook(&tag_hook));
  tag = 0;
  for (std::size_t i = 0; i < std::size(starts); ++i) {
    int seen = -1;
    EXPECT_EQ(starts[i].run(seen), exit_codes[i]) << starts[i].how;
    EXPECT_EQ(seen, 0) << starts[i].how;
  }
  (void)set_thread_start_hook(nullptr);
  // A non-zero tag with no hook: the new thread must still see 0, its own initial value.
  tag = 9;
  for (std::size_t i = 0; i < std::size(starts); ++i) {
    int seen = -1;
    EXPECT_EQ(starts[i].run(seen), exit_codes[i]) << starts[i].how;
    EXPECT_EQ(seen, 0) << starts[i].how;
  }
  tag = 0;
}

}  // namespace
}  // namespace platform
