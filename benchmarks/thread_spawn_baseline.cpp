// The bare cost the runner's per-case overhead is compared with: create and join N threads, two
// in flight at a time, each doing nothing.
//
//   thread_spawn_baseline [N]   (default 10000)

#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 10000;
  for (long i = 0; i < count; i += 2) {
    std::thread first([] {});
    std::thread second([] {});
    first.join();
    second.join();
  }
  return 0;
}
