/*
 * Checks selection, shuffling and seed making without running a case. Hand-built descriptors go
 * through a small fixture that offers them as a registry, and tables of configurations are
 * compared with the names that come back. The shuffle tests hold fixed reference orders, so they
 * pin down what is hashed and how the draws are used, not just that an order repeats. The real
 * clock is read only for the seed that make_shuffle_seed takes from it; the conversion itself is
 * tested with fixed times.
 */
#include "runner/selection/selection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <vector>
#include "runner/run/failure.h"

namespace runner {
namespace {

using Names = std::vector<std::string>;

// The golden suite's registry, in its (ascending) order.
const Names suite_names = {"golden_cleanup_session_empty",
                           "golden_deliver",
                           "golden_deliver_no_target",
                           "golden_list_empty",
                           "golden_session_resume_empty",
                           "golden_setup",
                           "golden_stop_all",
                           "golden_stop_nonexistent",
                           "golden_unknown_cmd"};

// Owns descriptors and the pointers to them that form a registry. The registry can be used only
// while the fixture lives. A copied fixture would still point at the descriptors of its source, so
// build it in place, as the helpers below do.
class RegistryFixture {
 public:
  explicit RegistryFixture(std::vector<CaseDescriptor> descriptors) : descriptors_(std::move(descriptors)) {
    // Takes addresses from the member, not from the moved-from parameter. descriptors_ must not
    // grow afterwards, since a reallocation would leave these pointers dangling.
    for (const CaseDescriptor& desc : descriptors_) pointers_.push_back(&desc);
  }
  Registry registry() const { return pointers_; }

 private:
  std::vector<CaseDescriptor> descriptors_;
  std::vector<const CaseDescriptor*> pointers_;
};

// The descriptor views `name` without owning it, so callers pass literals or strings that live
// longer, such as suite_names.
CaseDescriptor selectable(std::string_view name) {
  CaseDescriptor desc;
  desc.name = name;
  return desc;
}

RegistryFixture golden_suite() {
  std::vector<CaseDescriptor> descriptors;
  for (const std::string& name : suite_names) descriptors.push_back(selectable(name));
  return RegistryFixture(std::move(descriptors));
}

// One case of every marking the selection looks at.
RegistryFixture marked_suite() {
  // The letters a to f give the registry order, so the expected lists can be read off directly.
  CaseDescriptor plain = selectable("a_plain");
  CaseDescriptor ignored = selectable("b_ignored");
  ignored.ignore = true;
  CaseDescriptor panics = selectable("c_panics");
  panics.should_panic = {ShouldPanic::Form::expected, {}};
  CaseDescriptor panics_with = selectable("d_panics_with_text");
  // A second form of expected failure: the selection compares with `not_expected`, so this one and
  // the plain form must be dropped together.
  panics_with.should_panic = {ShouldPanic::Form::expected_with_text, "boom"};
  // Carries both marks, so it shows how the ignored mode and exclude_should_panic combine.
  CaseDescriptor ignored_panics = selectable("e_ignored_panics");
  ignored_panics.ignore = true;
  ignored_panics.should_panic = {ShouldPanic::Form::expected, {}};
  // The filter does not look at the kind, so a benchmark is selected like a plain case.
  CaseDescriptor bench = selectable("f_bench");
  bench.case_function.kind = CaseFunction::Kind::benchmark;
  return RegistryFixture({plain, ignored, panics, panics_with, ignored_panics, bench});
}

Names selected_names(const std::vector<CaseDescriptor>& cases) {
  Names out;
  for (const CaseDescriptor& desc : cases) out.emplace_back(desc.name);
  return out;
}

// One configuration and the names it should select, in registry order; `label` names the row when
// a check fails.
struct FilterCase {
  const char* label;
  Names filters;
  Names skip;
  bool exact;
  Names expected;
};

TEST(SelectCases, NameAndSkipFilters) {
  // Two rows traced: `deliver` with skip `no_target` first finds golden_deliver and
  // golden_deliver_no_target, then loses the second. With the filters `stop` and
  // `golden_stop_all`, golden_stop_all matches both, yet it is listed once, because each registry
  // entry is visited once and matches_any stops at its first match.
  const FilterCase cases[] = {
      {"no filters", {}, {}, false, suite_names},
      {"substring", {"golden_deliver"}, {}, false, {"golden_deliver", "golden_deliver_no_target"}},
      {"exact", {"golden_deliver"}, {}, true, {"golden_deliver"}},
      {"exact needs the whole name", {"deliver"}, {}, true, {}},
      {"any filter, registry order",
       {"stop", "setup"},
       {},
       false,
       {"golden_setup", "golden_stop_all", "golden_stop_nonexistent"}},
      {"a case matching two filters appears once",
       {"stop", "golden_stop_all"},
       {},
       false,
       {"golden_stop_all", "golden_stop_nonexistent"}},
      {"skip",
       {},
       {"stop"},
       false,
       {"golden_cleanup_session_empty", "golden_deliver", "golden_deliver_no_target", "golden_list_empty",
        "golden_session_resume_empty", "golden_setup", "golden_unknown_cmd"}},
      {"exact governs skip too", {}, {"stop"}, true, suite_names},
      {"exact skip",
       {},
       {"golden_stop_all"},
       true,
       {"golden_cleanup_session_empty", "golden_deliver", "golden_deliver_no_target", "golden_list_empty",
        "golden_session_resume_empty", "golden_setup", "golden_stop_nonexistent", "golden_unknown_cmd"}},
      {"skip after filter", {"deliver"}, {"no_target"}, false, {"golden_deliver"}},
      {"empty filter matches all", {""}, {}, false, suite_names},
      {"empty filter exact matches none", {""}, {}, true, {}},
      {"empty skip drops all", {}, {""}, false, {}},
      {"bytes, case counts", {"GOLDEN"}, {}, false, {}},
      {"nothing trimmed", {" setup"}, {}, false, {}},
  };
  const RegistryFixture suite = golden_suite();
  for (const FilterCase& c : cases) {
    // A fresh configuration for each row, so no setting carries over to the next.
    RunnerConfig config;
    config.filters = c.filters;
    config.skip = c.skip;
    config.exact = c.exact;
    EXPECT_EQ(selected_names(select_cases(config, suite.registry())), c.expected) << c.label;
  }
}

TEST(SelectCases, IgnoredModesAndExpectedFailures) {
  struct ModeCase {
    const char* label;
    IgnoredMode mode;
    bool exclude_should_panic;
    Names expected;
    Names still_ignored;
  };
  // In the last row `only` leaves b_ignored and e_ignored_panics, and the second goes because it
  // is expected to fail. still_ignored is empty there because `only` also clears the flag on what
  // it returns.
  const ModeCase cases[] = {
      {"exclude keeps ignored cases, still ignored",
       IgnoredMode::exclude,
       false,
       {"a_plain", "b_ignored", "c_panics", "d_panics_with_text", "e_ignored_panics", "f_bench"},
       {"b_ignored", "e_ignored_panics"}},
      {"include clears the flag",
       IgnoredMode::include,
       false,
       {"a_plain", "b_ignored", "c_panics", "d_panics_with_text", "e_ignored_panics", "f_bench"},
       {}},
      {"only keeps ignored cases and clears the flag",
       IgnoredMode::only,
       false,
       {"b_ignored", "e_ignored_panics"},
       {}},
      {"both expected forms dropped",
       IgnoredMode::exclude,
       true,
       {"a_plain", "b_ignored", "f_bench"},
       {"b_ignored"}},
      {"expected failures dropped before the ignored filter", IgnoredMode::only, true, {"b_ignored"}, {}},
  };
  const RegistryFixture suite = marked_suite();
  for (const ModeCase& c : cases) {
    RunnerConfig config;
    config.ignored_mode = c.mode;
    config.exclude_should_panic = c.exclude_should_panic;
    const std::vector<CaseDescriptor> selected = select_cases(config, suite.registry());
    EXPECT_EQ(selected_names(selected), c.expected) << c.label;
    // Names whose flag is still set in the returned copies, checked apart from the selection:
    // `exclude` and `include` select the same six cases and differ only here.
    Names ignored;
    for (const CaseDescriptor& desc : selected)
      if (desc.ignore) ignored.emplace_back(desc.name);
    EXPECT_EQ(ignored, c.still_ignored) << c.label;
  }
}

TEST(SelectCases, NeverChangesTheRegistry) {
  const RegistryFixture suite = marked_suite();
  RunnerConfig config;
  config.ignored_mode = IgnoredMode::include;
  (void)select_cases(config, suite.registry());
  // Index 1 is b_ignored. `include` clears the flag in the returned copy, so a cleared flag here
  // would mean that select_cases wrote through the registry's pointers.
  EXPECT_TRUE(suite.registry()[1]->ignore);
}

// The descriptors view the names, which must outlive them.
std::vector<NumberedCase> numbered(const Names& names) {
  std::vector<NumberedCase> out;
  for (const std::string& name : names) {
    NumberedCase entry;
    // Read before the push, so the ids count from 0 and equal the position in `names`.
    entry.case_id = out.size();
    entry.desc.name = name;
    out.push_back(entry);
  }
  return out;
}

Names shuffled(std::uint64_t seed, const Names& names) {
  std::vector<NumberedCase> cases = numbered(names);
  shuffle_cases(seed, cases);
  Names out;
  for (const NumberedCase& entry : cases) {
    // The id indexes the input list, so a swap that moved the descriptor without its id would show
    // up here.
    EXPECT_EQ(entry.desc.name, names[entry.case_id]) << "case_id travels with its case";
    out.emplace_back(entry.desc.name);
  }
  return out;
}

// Expected orders were computed by an independent script that uses CPython's SipHash-1-3
// (hash() of bytes under PYTHONHASHSEED=0) for the digest and the generator.
TEST(ShuffleCases, MatchesTheReferenceOrder) {
  // Exact orders: changing the bytes the digest covers, the number of draws or the way a draw
  // picks a place breaks these rows, and with them the seeds users already know.
  struct OrderCase {
    std::uint64_t seed;
    Names input;
    Names expected;
  };
  // The seeds include both ends of the 64-bit range. In the row with `a` and `b` the order stays
  // because the first draw is even, which makes j equal to i. A single name is drawn modulo 1 and
  // cannot move, and an empty list never enters the loop.
  const OrderCase cases[] = {
      {0,
       suite_names,
       {"golden_deliver", "golden_deliver_no_target", "golden_list_empty", "golden_setup",
        "golden_unknown_cmd", "golden_stop_nonexistent", "golden_session_resume_empty", "golden_stop_all",
        "golden_cleanup_session_empty"}},
      {1,
       suite_names,
       {"golden_setup", "golden_session_resume_empty", "golden_stop_all", "golden_list_empty",
        "golden_deliver", "golden_cleanup_session_empty", "golden_unknown_cmd", "golden_stop_nonexistent",
        "golden_deliver_no_target"}},
      {42,
       suite_names,
       {"golden_deliver", "golden_setup", "golden_deliver_no_target", "golden_unknown_cmd",
        "golden_session_resume_empty", "golden_stop_all", "golden_cleanup_session_empty",
        "golden_stop_nonexistent", "golden_list_empty"}},
      {18446744073709551615ULL,
       suite_names,
       {"golden_setup", "golden_stop_nonexistent", "golden_cleanup_session_empty", "golden_list_empty",
        "golden_unknown_cmd", "golden_stop_all", "golden_deliver", "golden_deliver_no_target",
        "golden_session_resume_empty"}},
      // Seed 42 over a smaller selection: deliver_no_target now comes before deliver, unlike
      // in the full suite's order, because the digest covers the names.
      {42,
       {"golden_deliver", "golden_deliver_no_target", "golden_stop_all", "golden_stop_nonexistent"},
       {"golden_deliver_no_target", "golden_deliver", "golden_stop_all", "golden_stop_nonexistent"}},
      {7, {"a", "b"}, {"a", "b"}},
      {7, {"only"}, {"only"}},
      {7, {}, {}},
  };
  for (const OrderCase& c : cases) EXPECT_EQ(shuffled(c.seed, c.input), c.expected) << "seed " << c.seed;
}

TEST(ShuffleCases, DigestCoversThePaddingMark) {
  const Names names{"x", "y", "z", "w"};  // outlives the descriptors that view it
  std::vector<NumberedCase> plain = numbered(names);
  // Copied before either list is shuffled, so the two differ in nothing but the mark set next.
  std::vector<NumberedCase> padded = plain;
  // Marks `y`, whose entry now hashes 1 instead of 0. That alters the digest, which goes into each
  // draw, so the same seed gives another order.
  padded[1].desc.name_padding = NamePadding::pad_on_right;
  shuffle_cases(3, plain);
  shuffle_cases(3, padded);
  Names plain_order, padded_order;
  for (const NumberedCase& entry : plain) plain_order.emplace_back(entry.desc.name);
  for (const NumberedCase& entry : padded) padded_order.emplace_back(entry.desc.name);
  // Reference orders from the same independent script.
  EXPECT_EQ(plain_order, (Names{"y", "x", "z", "w"}));
  EXPECT_EQ(padded_order, (Names{"w", "y", "x", "z"}));
}

TEST(ShuffleCases, SameSeedSameOrderOtherSeedsDiffer) {
  const Names first = shuffled(123456789, suite_names);
  EXPECT_EQ(shuffled(123456789, suite_names), first);
  int differing = 0;
  // The comparison adds 0 or 1. The seed behind `first` is not among 0 to 19, so the bound below
  // leaves room for one chance match.
  for (std::uint64_t seed = 0; seed < 20; ++seed) differing += shuffled(seed, suite_names) != first;
  // Nine names have 362880 orders; twenty seeds that all repeat one order means no shuffle.
  EXPECT_GE(differing, 19);
}

TEST(MakeShuffleSeed, ExplicitSeedThenClockThenNothing) {
  RunnerConfig config;
  // With neither a seed nor `shuffle` set there is nothing to shuffle by.
  EXPECT_EQ(make_shuffle_seed(config), std::nullopt);

  config.shuffle_seed = 17;
  EXPECT_EQ(make_shuffle_seed(config), 17u);
  // Both are set now, and the explicit seed must win over the clock.
  config.shuffle = true;
  EXPECT_EQ(make_shuffle_seed(config), 17u);

  // Leaves `shuffle` on without a seed, the one combination that reads the clock.
  config.shuffle_seed.reset();
  const auto now = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  // The seed cannot be known in advance, so it is bracketed by two readings of the same clock.
  // This relies on the clock not being set back in between.
  const std::uint64_t before = now();
  const std::optional<std::uint64_t> seed = make_shuffle_seed(config);
  const std::uint64_t after = now();
  // Must stop the test on failure, because the lines below dereference the optional.
  ASSERT_TRUE(seed.has_value());
  EXPECT_GE(*seed, before);
  EXPECT_LE(*seed, after);
}

TEST(SeedFromWallClock, NanosecondsSinceTheEpoch) {
  using std::chrono::system_clock;
  // The epoch itself is accepted: only a negative count is refused.
  EXPECT_EQ(seed_from_wall_clock(system_clock::time_point{}), 0u);
  // 1700000000 seconds times 1000000000 is 1.7e18 nanoseconds, which still fits a signed 64-bit
  // count (up to about 9.2e18).
  EXPECT_EQ(seed_from_wall_clock(system_clock::time_point{std::chrono::seconds(1700000000)}),
            1700000000000000000ULL);
}

TEST(SeedFromWallClock, ClockBeforeTheEpochStopsTheRunner) {
  using std::chrono::system_clock;
  // Caught by hand rather than with a throw macro, because the message is checked as well.
  try {
    (void)seed_from_wall_clock(system_clock::time_point{} - std::chrono::seconds(2));
    ADD_FAILURE() << "no failure raised";
  } catch (const Failure& failure) {
    // Two seconds before the epoch is a count of -2000000000, which the message shows negated, as
    // a distance.
    EXPECT_EQ(failure.payload().message(),
              "Failed to get system time: the clock stands 2000000000ns before the Unix epoch");
  }
}

}  // namespace
}  // namespace runner
