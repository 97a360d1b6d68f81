// Cases that print every way a C++ program can: C stdio, the C++ streams, from threads started
// with std::thread and std::async, and that fail on such a thread. Each block of the report
// must hold exactly what its case printed, in the order printed.

#include <cstdio>
#include <future>
#include <iomanip>
#include <iostream>
#include <locale>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runner/run/failure.h"
#include "runner/run/register.h"
#include "runner/run/runner_main.h"

namespace {

// Groups digits by three, so that a locale left on std::cout would show in the next case.
struct GroupedDigits final : std::numpunct<char> {
  char do_thousands_sep() const override { return ','; }
  std::string do_grouping() const override { return "\3"; }
};

}  // namespace

RUNNER_TEST(async_prints) {
  std::async(std::launch::async, [] {
    std::printf("printf from async\n");
    std::cout << "cout from async\n";
  }).get();
  std::puts("puts after the async");
}

RUNNER_TEST(concurrent_lines) {
  // Whole lines from four threads at once, three ways each: none may be torn or lost.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) {
        std::printf("printf line %d.%d\n", t, i);
        std::puts(("puts line " + std::to_string(t) + "." + std::to_string(i)).c_str());
        std::cout << ("cout line " + std::to_string(t) + "." + std::to_string(i) + "\n");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

RUNNER_TEST(fails_on_plain_thread) {
  std::cout << "before the thread\n";
  std::thread([] {
    std::puts("the thread checks");
    runner::fail("checked on a helper thread");
  }).join();
  std::cout << "after the join\n";
}

RUNNER_TEST(prints_from_plain_thread) {
  std::printf("parent before\n");
  std::thread([] {
    std::printf("printf from the thread\n");
    std::thread([] { std::cerr << "cerr from a thread's thread\n"; }).join();
    std::fputs("fputs from the thread\n", stdout);
  }).join();
  std::cout << "parent after\n";
}

RUNNER_TEST(prints_with_c_stdio) {
  std::printf("printf %d%s", 1, "\n");
  std::cout << "cout in between\n";
  std::puts("puts line");
  std::fwrite("fwrite bytes\n", 1, 13, stdout);
  std::putchar('c');
  std::putchar('\n');
  std::fprintf(stderr, "fprintf to stderr\n");
  std::cerr << "cerr after it\n";
  std::fputs("fputs without a newline, ", stdout);
  std::cout << "then cout\n";
}

RUNNER_TEST(stream_state_changes) {
  std::cout.imbue(std::locale(std::locale::classic(), new GroupedDigits));
  std::cout << std::hex << std::showbase << std::setfill('*') << std::setprecision(2) << std::fixed
            << 255 << ' ' << 1234567 << ' ' << 1.5 << '\n';
  std::cout << std::setw(12);
  std::cout << static_cast<const char*>(nullptr);
  std::cout << "swallowed: the stream has failed\n";
  std::printf("stream failed: %s\n", std::cout.bad() ? "yes" : "no");
}

RUNNER_TEST(stream_state_is_default) {
  std::cout << 255 << ' ' << 1234567 << ' ' << 1.5 << '\n';
  if (!std::cout.good()) runner::fail("std::cout starts in a failed state");
}

RUNNER_TEST(throws_on_plain_thread) {
  std::thread([] { throw std::runtime_error("not caught on the thread"); }).join();
  std::cout << "the case goes on\n";
}

int main(int argc, char** argv) {
  runner::runner_main(runner::registered_cases(), argc, argv);
  return 0;
}
