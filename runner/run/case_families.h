#pragma once

// Cases that share code: a fixture's cases, cases over values and cases over types.
//
//   struct Database {                       the fixture: its constructor sets up, its destructor
//     Database() { ... }                    (or a tear_down() it declares) tears down; static
//     ~Database() { ... }                   set_up_suite() / tear_down_suite() run once, before
//     static void set_up_suite() { ... }    the first of its cases and after the run's last
//     int rows = 0;                         case (a failure in tear_down_suite fails the run)
//   };
//   RUNNER_TEST_F(Database, starts_empty) { RUNNER_ASSERT_EQ(rows, 0); }
//
//   RUNNER_TEST_P(odd_primes, {3, 5, 7}) { RUNNER_ASSERT_EQ(param() % 2, 1); }
//       one case per value, named odd_primes/3, odd_primes/5, ...: a value that prints short
//       and plain (letters, digits, _ . + -) names its case, else its index does (name/0, ...);
//       the values are a braced list or any range
//
//   RUNNER_TEST_T(int_sized, runner::types<int, unsigned>) { RUNNER_ASSERT_EQ(sizeof(CaseType), 4u); }
//       one case per type, named int_sized/int, int_sized/unsigned int (demangled, with
//       std::string and its kin by their short names)
//
// Each takes the marks of RUNNER_TEST after its own arguments. Each case of a family is listed,
// filtered, reported and discovered on its own, at the position of the family's name.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "runner/check/value_text.h"
#include "runner/run/failure.h"
#include "runner/run/register.h"

namespace runner {

/// The types of a RUNNER_TEST_T: runner::types<int, std::string>.
template <class... T>
struct TypeList {};
template <class... T>
inline constexpr TypeList<T...> types{};

namespace detail {

template <class T>
concept HasSetUpSuite = requires { T::set_up_suite(); };
template <class T>
concept HasTearDownSuite = requires { T::tear_down_suite(); };
template <class T>
concept HasTearDown = requires(T& fixture) { fixture.tear_down(); };

/// The once-per-run set-up of one fixture, shared by the threads of its cases: the first case
/// runs it while the others wait; after a failed one, every later case fails at once naming it.
class SuiteSetUp {
 public:
  void enter(const std::string& fixture, void (*set_up)(), void (*tear_down)());

 private:
  std::mutex mutex_;
  bool entered_ = false;
  std::optional<std::string> failure_;
};

template <class Fixture>
SuiteSetUp& suite_set_up_of() {
  static SuiteSetUp state;
  return state;
}

/// A type's name as a case name shows it: demangled, std::string and its kin by short names.
std::string readable_type_name(const std::type_info& type);

template <class Case, class Fixture>
void run_fixture_case() {
  if constexpr (HasSetUpSuite<Fixture> || HasTearDownSuite<Fixture>) {
    suite_set_up_of<Fixture>().enter(
        readable_type_name(typeid(Fixture)),
        [] {
          if constexpr (HasSetUpSuite<Fixture>) Fixture::set_up_suite();
        },
        [] {
          if constexpr (HasTearDownSuite<Fixture>) Fixture::tear_down_suite();
        });
  }
  Case fixture;
  if constexpr (HasTearDown<Case>) {
    try {
      fixture.runner_body();
    } catch (...) {
      fixture.tear_down();
      throw;
    }
    fixture.tear_down();
  } else {
    fixture.runner_body();
  }
}

/// One case of a family: its name and its body.
struct FamilyMember {
  std::string name;
  std::function<void()> body;
};

/// Registers a family's cases with the marks of the family.
bool register_family(std::vector<FamilyMember> members, std::string_view source_path, SourcePosition position,
                     const attributes::CaseAttributes& marks);

/// The names of the cases over values: "<name>/<value>" when every value's text is short,
/// plain and unlike the others', else "<name>/<index>" for all.
std::vector<std::string> value_case_names(std::string_view name, const std::vector<std::string>& value_texts);

template <class T>
struct ValueTable {
  using value_type = T;
  std::vector<T> values;
  attributes::CaseAttributes marks;
};

template <class T, class... Marks>
ValueTable<T> value_table(std::initializer_list<T> values, const Marks&... marks) {
  return {std::vector<T>(values), attributes::collect(marks...)};
}

template <std::ranges::range Range, class... Marks>
ValueTable<std::ranges::range_value_t<Range>> value_table(const Range& values, const Marks&... marks) {
  return {std::vector<std::ranges::range_value_t<Range>>(std::ranges::begin(values), std::ranges::end(values)),
          attributes::collect(marks...)};
}

template <class Case, class T>
bool register_value_cases(std::string_view name, std::string_view source_path, SourcePosition position,
                          const ValueTable<T>& table) {
  std::vector<std::string> texts;
  for (const T& value : table.values) texts.push_back(value_text(value));
  const std::vector<std::string> names = value_case_names(table.marks.name.value_or(name), texts);
  std::vector<FamilyMember> members;
  for (std::size_t i = 0; i < table.values.size(); ++i) {
    const T* value = &table.values[i];
    members.push_back({names[i], [value] {
                         const Case instance{value};
                         instance.runner_body();
                       }});
  }
  return register_family(std::move(members), source_path, position, table.marks);
}

template <class T>
struct TypeTag {
  using type = T;
};

template <class... T>
struct TypeTable {
  attributes::CaseAttributes marks;
};

template <class... T, class... Marks>
TypeTable<T...> type_table(TypeList<T...>, const Marks&... marks) {
  return {attributes::collect(marks...)};
}

template <class... T, class Call>
bool register_typed_cases(std::string_view name, std::string_view source_path, SourcePosition position,
                          const TypeTable<T...>& table, Call call) {
  const std::string base(table.marks.name.value_or(name));
  std::vector<FamilyMember> members{
      FamilyMember{base + "/" + readable_type_name(typeid(T)), [call] { call(TypeTag<T>{}); }}...};
  return register_family(std::move(members), source_path, position, table.marks);
}

}  // namespace detail
}  // namespace runner

#define RUNNER_TEST_F(fixture, name, ...)                                                                 \
  struct name##_runner_fixture_case final : fixture {                                                    \
    void runner_body();                                                                                   \
  };                                                                                                      \
  static void name() { ::runner::detail::run_fixture_case<name##_runner_fixture_case, fixture>(); }      \
  RUNNER_DETAIL_REGISTER(name,                                                                            \
                         (::runner::CaseFunction{::runner::CaseFunction::Kind::test,                      \
                                                 &::runner::detail::run_void_body<&name>, nullptr}),      \
                         __VA_ARGS__);                                                                    \
  void name##_runner_fixture_case::runner_body()

#define RUNNER_TEST_P(name, ...)                                                                          \
  static const auto& name##_runner_values() {                                                             \
    static const auto table = [] {                                                                        \
      using namespace ::runner::attributes;                                                               \
      return ::runner::detail::value_table(__VA_ARGS__);                                                  \
    }();                                                                                                  \
    return table;                                                                                         \
  }                                                                                                       \
  struct name##_runner_value_case {                                                                       \
    using ParamType = typename std::remove_cvref_t<decltype(name##_runner_values())>::value_type;        \
    const ParamType* runner_param;                                                                        \
    const ParamType& param() const { return *runner_param; }                                              \
    void runner_body() const;                                                                             \
  };                                                                                                      \
  [[maybe_unused]] static const bool name##_runner_registered =                                          \
      ::runner::detail::register_value_cases<name##_runner_value_case>(                                   \
          #name, ::runner_case_positions::source_path, RUNNER_DETAIL_POSITION(name), name##_runner_values()); \
  void name##_runner_value_case::runner_body() const

#define RUNNER_TEST_T(name, ...)                                                                          \
  template <class CaseType>                                                                               \
  static void name##_runner_typed_body();                                                                 \
  [[maybe_unused]] static const bool name##_runner_registered = ::runner::detail::register_typed_cases(   \
      #name, ::runner_case_positions::source_path, RUNNER_DETAIL_POSITION(name),                          \
      [] {                                                                                                \
        using namespace ::runner::attributes;                                                             \
        return ::runner::detail::type_table(__VA_ARGS__);                                                 \
      }(),                                                                                                \
      [](auto tag) { name##_runner_typed_body<typename decltype(tag)::type>(); });                        \
  template <class CaseType>                                                                               \
  void name##_runner_typed_body()
