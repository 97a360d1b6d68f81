#pragma once

// Registration marks for suite sources:
//
//   RUNNER_TEST(name) { ... }                         a plain case; the body returns nothing
//   RUNNER_TEST(name, should_panic) { ... }           passes only by raising a failure
//   RUNNER_TEST(name, should_panic("foo")) { ... }    ... whose message contains "foo"
//   RUNNER_TEST(name, ignore) / ignore("reason")      not run unless asked for
//   RUNNER_TEST(name, integration)                    the case kind (unit by default)
//   RUNNER_TEST(name, named("net::tcp::connects"))    registered under another name
//   RUNNER_TEST(name, serial)                         never runs beside another case
//   RUNNER_TEST_RESULT(name) { return "text"; }       the body returns a CaseResult
//   RUNNER_BENCH(name, harness) { harness.iter(...); } a benchmark function
//
// A mark starts its line, and the name follows its parenthesis on that line or starts the next
// one: the build records each name's position from the source text (runner_add_suite in
// cmake/RunnerSuite.cmake) into a generated header that the suite source includes through
// RUNNER_CASE_POSITIONS. A mark used through a macro of the suite's own (whose use starts no
// line with a mark) takes the position of that macro's use instead. Marks work in any
// namespace (named, anonymous, nested); the fixtures, values and types of cases are in
// runner/run/case_families.h.
//
// Cases made at run time, one per row of a table (cases read from files, generated cases),
// are registered with runner::register_cases before runner_main; they are listed, filtered and
// reported like the others. Suites include all of this through runner/runner.h.
//
//   std::vector<runner::CaseRow> rows;
//   for (int n : {1, 2, 3})
//     rows.push_back({"doubles_" + std::to_string(n), [n] { RUNNER_ASSERT_EQ(n + n, 2 * n); },
//                     "tests/table.cpp", {12, 5, 12, 5}});
//   runner::register_cases(std::move(rows));

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/run/case.h"
#include "runner/run/source_location.h"

#ifdef RUNNER_CASE_POSITIONS
#include RUNNER_CASE_POSITIONS
#endif

namespace runner {

/// Every case registered in this executable, in ascending byte order of name (those of
/// register_cases included).
std::vector<const CaseDescriptor*> registered_cases();

/// One case made at run time: the registry keeps its own copy of every field.
struct CaseRow {
  CaseRow() = default;
  CaseRow(std::string name, std::function<void()> body, std::string source_path, SourcePosition position)
      : name(std::move(name)), body(std::move(body)), source_path(std::move(source_path)), position(position) {}

  std::string name;
  std::function<void()> body;  ///< the case; a failure raised in it fails the case
  std::string source_path;     ///< where the case is defined, relative to the project
  SourcePosition position;     ///< where its name stands there
  CaseKind case_kind = CaseKind::unit;
  bool ignore = false;
  std::optional<std::string> ignore_message;
  ShouldPanic should_panic;  ///< its expected text, if any, must outlive the registry (a literal)
  bool serial = false;       ///< never runs beside another case
};

/// Registers a case for each row, for every later registered_cases(). Call before runner_main,
/// from one thread. Names must be unique across the executable: the runner refuses to start
/// when two cases share one (duplicate_case_names).
void register_cases(std::vector<CaseRow> rows);

/// The line that stops a run whose registry holds two cases of one name, naming both places
/// ("two cases are named `x`: a.cpp:3:4 and b.case.toml:1:1"); empty when every name is unique.
/// The registry is in ascending order of name.
std::string duplicate_case_names(Registry registry);

namespace attributes {

struct CaseAttributes {
  std::optional<std::string_view> name;  ///< the registered name, when not the function's
  bool ignore = false;
  std::optional<std::string_view> ignore_message;
  ShouldPanic should_panic;
  bool build_fails = false;
  bool build_only = false;
  CaseKind case_kind = CaseKind::unit;
  bool serial = false;
};

/// A case that shares state with others (a global counter) and so never runs beside another.
struct SerialMark {
  void apply(CaseAttributes& to) const { to.serial = true; }
};

struct IgnoreMark {
  std::optional<std::string_view> reason;
  constexpr IgnoreMark operator()(std::string_view why) const { return IgnoreMark{why}; }
  void apply(CaseAttributes& to) const {
    to.ignore = true;
    to.ignore_message = reason;
  }
};

struct ShouldPanicMark {
  ShouldPanic value{ShouldPanic::Form::expected, {}};
  constexpr ShouldPanicMark operator()(std::string_view expected) const {
    return ShouldPanicMark{{ShouldPanic::Form::expected_with_text, expected}};
  }
  void apply(CaseAttributes& to) const { to.should_panic = value; }
};

struct KindMark {
  CaseKind kind;
  void apply(CaseAttributes& to) const { to.case_kind = kind; }
};

struct BuildMark {
  bool fails;
  void apply(CaseAttributes& to) const { (fails ? to.build_fails : to.build_only) = true; }
};

/// Registers the case under another name, e.g. a path such as "net::tcp::connects".
struct NameMark {
  std::string_view name;
  void apply(CaseAttributes& to) const { to.name = name; }
};
constexpr NameMark named(std::string_view name) { return NameMark{name}; }

inline constexpr IgnoreMark ignore{};
inline constexpr SerialMark serial{};
inline constexpr ShouldPanicMark should_panic{};
inline constexpr KindMark unit{CaseKind::unit};
inline constexpr KindMark integration{CaseKind::integration};
inline constexpr KindMark doctest{CaseKind::doctest};
inline constexpr KindMark unknown_kind{CaseKind::unknown};
inline constexpr BuildMark compile_fail{true};
inline constexpr BuildMark compile_only{false};

template <class... Marks>
CaseAttributes collect(const Marks&... marks) {
  CaseAttributes attributes;
  (marks.apply(attributes), ...);
  return attributes;
}

}  // namespace attributes

namespace detail {

/// Adds its descriptor to the executable's registry during static initialisation.
class Registration {
 public:
  Registration(std::string_view name, std::string_view source_path, SourcePosition position,
               CaseFunction function, const attributes::CaseAttributes& marks);
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  CaseDescriptor descriptor_;
};

/// The position of a mark's use, for a case name the build did not record.
constexpr SourcePosition position_of_use(std::size_t name_length, SourceLocation here = SourceLocation::current()) {
  return {here.line, here.column, here.line, here.column + name_length};
}

/// The position the build recorded for `name`, else `at_use`.
template <std::size_t count>
constexpr SourcePosition recorded_position(const RecordedPosition (&recorded)[count], std::string_view name,
                                           SourcePosition at_use) {
  for (const RecordedPosition& entry : recorded)
    if (!entry.name.empty() && entry.name == name) return entry.position;
  return at_use;
}

template <void (*Body)()>
CaseResult run_void_body() {
  Body();
  return std::nullopt;
}

template <void (*Body)(BenchHarness&)>
CaseResult run_void_bench_body(BenchHarness& harness) {
  Body(harness);
  return std::nullopt;
}

}  // namespace detail
}  // namespace runner

// Where a mark's case stands: the position recorded from the source text, else the mark's use.
#define RUNNER_DETAIL_POSITION(name)                                                            \
  ::runner::detail::recorded_position(::runner_case_positions::recorded, #name,                \
                                      ::runner::detail::position_of_use(sizeof(#name) - 1))

// The marks of a case, read where the attribute names need no namespace.
#define RUNNER_DETAIL_MARKS(...)                     \
  [] {                                               \
    using namespace ::runner::attributes;            \
    return ::runner::attributes::collect(__VA_ARGS__); \
  }()

#define RUNNER_DETAIL_REGISTER(name, function, ...)                                                     \
  static const ::runner::detail::Registration runner_registration_##name {                             \
    #name, ::runner_case_positions::source_path, RUNNER_DETAIL_POSITION(name), function,               \
        RUNNER_DETAIL_MARKS(__VA_ARGS__)                                                                \
  }

#define RUNNER_TEST(name, ...)                                                                \
  static void name();                                                                         \
  RUNNER_DETAIL_REGISTER(name,                                                                \
                         (::runner::CaseFunction{::runner::CaseFunction::Kind::test,          \
                                                 &::runner::detail::run_void_body<&name>,     \
                                                 nullptr}),                                   \
                         __VA_ARGS__);                                                        \
  static void name()

#define RUNNER_TEST_RESULT(name, ...)                                                         \
  static ::runner::CaseResult name();                                                         \
  RUNNER_DETAIL_REGISTER(                                                                     \
      name, (::runner::CaseFunction{::runner::CaseFunction::Kind::test, &name, nullptr}),     \
      __VA_ARGS__);                                                                           \
  static ::runner::CaseResult name()

#define RUNNER_BENCH(name, harness, ...)                                                      \
  static void name(::runner::BenchHarness& harness);                                          \
  RUNNER_DETAIL_REGISTER(name,                                                                \
                         (::runner::CaseFunction{::runner::CaseFunction::Kind::benchmark,     \
                                                 nullptr,                                     \
                                                 &::runner::detail::run_void_bench_body<&name>}), \
                         __VA_ARGS__);                                                        \
  static void name(::runner::BenchHarness& harness)
