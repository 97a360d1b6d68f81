#include "runner/run/run_hooks.h"

#include <cstddef>
#include <deque>
#include <mutex>

namespace runner {
namespace {

// Added to before any case starts and only read once cases run, but a suite may declare a part
// from a static initialiser of any translation unit, or from a hook: additions take the lock, and
// a deque keeps the hooks already added where they are while one of them runs.
struct AddedHooks {
  std::mutex mutex;
  std::deque<RunHooks> hooks;
};

AddedHooks& added() {
  static AddedHooks hooks;
  return hooks;
}

template <typename Call>
void for_each_added(Call call) {
  AddedHooks& a = added();
  for (std::size_t i = 0;; ++i) {
    const RunHooks* hooks = nullptr;
    {
      const std::lock_guard lock(a.mutex);
      if (i == a.hooks.size()) return;
      hooks = &a.hooks[i];
    }
    call(*hooks);
  }
}

}  // namespace

void add_run_hooks(RunHooks hooks) {
  AddedHooks& a = added();
  const std::lock_guard lock(a.mutex);
  a.hooks.push_back(std::move(hooks));
}

void run_before_run_hooks() {
  for_each_added([](const RunHooks& hooks) {
    if (hooks.before_run) hooks.before_run();
  });
}

void run_before_each_case_hooks() {
  for_each_added([](const RunHooks& hooks) {
    if (hooks.before_each_case) hooks.before_each_case();
  });
}

void run_after_each_passed_case_hooks() {
  for_each_added([](const RunHooks& hooks) {
    if (hooks.after_each_passed_case) hooks.after_each_passed_case();
  });
}

void run_after_report_hooks(const RunnerConfig& config, const RunEnd& end) {
  for_each_added([&](const RunHooks& hooks) {
    if (hooks.after_report) hooks.after_report(config, end);
  });
}

}  // namespace runner
