#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "runner/bench/summary.h"

namespace runner {

namespace detail {

#if !defined(__GNUC__) && !defined(__clang__)
extern const void* volatile opaque_sink;
#endif

/// Makes the optimiser assume that `address` was read and that any memory may have changed.
inline void escape(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
  asm volatile("" : : "r"(address) : "memory");
#else
  opaque_sink = address;
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace detail

/// Hands `value` back unchanged, but the optimiser must treat it as read and possibly
/// changed: work whose result flows through it is neither dropped nor hoisted out of a loop.
/// Inputs of measured code can be passed through it too, so that they are not folded at compile
/// time. An lvalue comes back as the same object (nothing is copied), an rvalue by value.
template <class T>
std::conditional_t<std::is_lvalue_reference_v<T>, T, std::remove_cvref_t<T>> opaque(T&& value) {
  detail::escape(std::addressof(value));
  return std::forward<T>(value);
}

/// How much time the measuring operation spends on one call of `iter`.
struct BenchBudget {
  /// A batch of iterations is grown until one batch takes at least this long.
  std::chrono::nanoseconds sample_time = std::chrono::milliseconds(1);
  /// Samples taken between two checks of whether the median has settled.
  std::size_t round_samples = 50;
  /// Measuring stops once this much time has passed, settled or not.
  std::chrono::nanoseconds time_limit = std::chrono::seconds(1);
  /// The median has settled when it moved by at most this fraction over the last round.
  double settled_change = 0.01;
};

/// Handed to a benchmark function. In measuring mode `iter` times the code it is given and
/// records a summary of nanoseconds-per-iteration samples; in single mode (a benchmark run as an
/// ordinary case) `iter` runs the code once and records nothing.
class BenchHarness {
 public:
  enum class Mode { measuring, single };

  explicit BenchHarness(Mode mode, BenchBudget budget = BenchBudget()) : mode_(mode), budget_(budget) {}

  /// Bytes the measured code processes per iteration; 0 (no throughput) unless set.
  std::uint64_t bytes_per_iteration = 0;

  Mode mode() const { return mode_; }
  /// The summary recorded by the last measuring `iter`, if any.
  const std::optional<Summary>& summary() const { return summary_; }

  /// Measures `body`, one iteration per call. What it returns goes through `opaque`, so the
  /// computation is kept. A failure raised by `body` leaves `iter` at once.
  ///
  /// Method: one untimed call first warms caches and lazy set-up. Then the iterations are timed
  /// in batches, since a single iteration may be far shorter than the clock can resolve. The
  /// batch size doubles until one batch takes `sample_time`; every batch after that (the last
  /// calibration batch included) gives one sample, its time divided by its size. After each round of
  /// `round_samples` samples, all samples so far are winsorized at the 5th and 95th percentile (a descheduled
  /// batch cannot pull the result) and measuring stops when their median moved by at most `settled_change`
  /// since the previous round, or at any point once `time_limit` is spent. The summary is taken over the
  /// winsorized samples.
  template <class Body>
  void iter(Body&& body) {
    if (mode_ == Mode::single) {
      run_once(body);
      return;
    }
    using BodyType = std::remove_reference_t<Body>;
    const TimeBatch time_batch = [](void* context, std::uint64_t iterations) {
      BodyType& measured = *static_cast<BodyType*>(context);
      const auto start = std::chrono::steady_clock::now();
      for (std::uint64_t i = 0; i < iterations; ++i) run_once(measured);
      return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    };
    measure(time_batch, const_cast<void*>(static_cast<const void*>(std::addressof(body))));
  }

 private:
  using TimeBatch = std::chrono::nanoseconds (*)(void* body, std::uint64_t iterations);

  template <class Body>
  static void run_once(Body& body) {
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
      body();
      // Stores of the body must happen and its loads repeat in every iteration.
      detail::escape(nullptr);
    } else {
      opaque(body());
    }
  }

  void measure(TimeBatch time_batch, void* body);

  Mode mode_;
  BenchBudget budget_;
  std::optional<Summary> summary_;
};

}  // namespace runner
