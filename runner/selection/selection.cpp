/*
 * Turns the registry into the list of cases that a run or a listing works on, and orders a
 * shuffled run. Filtering copies the descriptors it keeps, so changing an ignore flag leaves the
 * registry as it was. Shuffling hashes the seed with a digest of the names, so an order is
 * repeated by giving the same seed and the same list. Listing applies the same filter, then sends
 * each case to a formatter and, when configured, to a log file.
 */
#include "runner/selection/selection.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "runner/console/formatter_factory.h"
#include "runner/console/log_file.h"
#include "runner/console/terminal.h"
#include "runner/run/failure.h"
#include "runner/selection/siphash.h"

namespace runner {
namespace {

// An empty filter is found in every name, so it matches everything; with `exact` it matches only
// an empty name.
bool matches(const RunnerConfig& config, std::string_view name, std::string_view filter) {
  return config.exact ? name == filter : name.find(filter) != std::string_view::npos;
}

bool matches_any(const RunnerConfig& config, std::string_view name, const std::vector<std::string>& filters) {
  for (const std::string& filter : filters)
    if (matches(config, name, filter)) return true;
  return false;
}

// One matching filter is enough to keep a name, but a matching skip drops it even then. With no
// filters at all, names are limited by the skips alone.
bool keep(const RunnerConfig& config, const CaseDescriptor& desc) {
  if (!config.filters.empty() && !matches_any(config, desc.name, config.filters)) return false;
  if (matches_any(config, desc.name, config.skip)) return false;
  if (config.exclude_should_panic && desc.should_panic.form != ShouldPanic::Form::not_expected) return false;
  if (config.ignored_mode == IgnoredMode::only && !desc.ignore) return false;
  return true;
}

std::uint64_t padding_mark(NamePadding padding) { return padding == NamePadding::pad_on_right ? 1 : 0; }

// Covers the selected names in their order, so one seed shuffles each selection differently.
std::uint64_t name_list_digest(const std::vector<NumberedCase>& cases) {
  SipHasher13 hasher;
  hasher.write_le64(cases.size());
  for (const NumberedCase& entry : cases) {
    hasher.write_le64(2);
    hasher.write(entry.desc.name);
    // Marks where a name ends, so that the names `ab`, `c` and `a`, `bc` do not feed the hasher
    // the same bytes.
    hasher.write("\xff");
    hasher.write_le64(padding_mark(entry.desc.name_padding));
  }
  return hasher.finish();
}

class ShuffleGenerator {
 public:
  ShuffleGenerator(std::uint64_t seed, std::uint64_t digest) : state_(seed), digest_(digest) {}

  std::uint64_t draw() {
    SipHasher13 hasher;
    hasher.write_le64(state_);
    hasher.write_le64(digest_);
    // The result becomes the next draw's input, so the whole sequence follows from seed and
    // digest.
    state_ = hasher.finish();
    return state_;
  }

 private:
  std::uint64_t state_;
  std::uint64_t digest_;
};

}  // namespace

std::vector<CaseDescriptor> select_cases(const RunnerConfig& config, Registry registry) {
  std::vector<CaseDescriptor> selected;
  for (const CaseDescriptor* desc : registry) {
    if (!keep(config, *desc)) continue;
    CaseDescriptor& copy = selected.emplace_back(*desc);
    // Done on the copy after keep() has read the original flag, which the `only` mode needs.
    if (config.ignored_mode != IgnoredMode::exclude) copy.ignore = false;
  }
  return selected;
}

std::uint64_t seed_from_wall_clock(std::chrono::system_clock::time_point now) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch());
  // The count is signed: without this check the cast below would turn a negative one into a huge
  // seed.
  if (since_epoch.count() < 0) {
    fail("Failed to get system time: the clock stands " + std::to_string(-since_epoch.count()) +
         "ns before the Unix epoch");
  }
  return static_cast<std::uint64_t>(since_epoch.count());
}

std::optional<std::uint64_t> make_shuffle_seed(const RunnerConfig& config) {
  // A given seed is returned even while `shuffle` is off.
  if (config.shuffle_seed) return config.shuffle_seed;
  if (!config.shuffle) return std::nullopt;
  return seed_from_wall_clock(std::chrono::system_clock::now());
}

void shuffle_cases(std::uint64_t seed, std::vector<NumberedCase>& cases) {
  ShuffleGenerator generator(seed, name_list_digest(cases));
  const std::size_t n = cases.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Picks among the places not yet settled: with n = 4 and i = 1 the draw modulo 3 is 0 to 2, so
    // j is 1 to 3. The divisor is at least 1 because i stays below n.
    const std::size_t j = i + static_cast<std::size_t>(generator.draw() % (n - i));
    if (j != i) std::swap(cases[i], cases[j]);
  }
}

IoStatus list_cases(const RunnerConfig& config, Registry registry) {
  std::unique_ptr<Terminal> terminal = open_stdout_terminal();
  std::unique_ptr<ReportFormatter> formatter = make_listing_formatter(config.format, *terminal);

  // Created before anything is printed, so an unusable path leaves the listing empty.
  std::optional<LogFile> log;
  if (config.logfile) {
    IoResult<LogFile> created = LogFile::create(*config.logfile);
    if (!created) return created.error();
    log.emplace(std::move(created.value()));
  }

  RUNNER_TRY(formatter->on_list_start());
  ListingCounts counts;
  for (const CaseDescriptor& desc : select_cases(config, registry)) {
    const bool benchmark = desc.is_benchmark();
    const std::string_view kind_word = benchmark ? "benchmark" : "test";
    ++(benchmark ? counts.benchmarks : counts.tests);
    if (desc.ignore) ++counts.ignored;
    RUNNER_TRY(formatter->on_list_case(desc, kind_word));
    if (log) RUNNER_TRY(log->write_line(std::string(kind_word) + " " + std::string(desc.name)));
  }
  RUNNER_TRY(formatter->on_list_end(counts));
  // The flush status is the result, so an output error that shows up only here still reaches the
  // caller.
  return terminal->flush();
}

}  // namespace runner
