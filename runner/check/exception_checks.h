#pragma once

// Checks that a statement throws, or does not. The RUNNER_ASSERT_* forms end the case when the
// check fails, the RUNNER_EXPECT_* forms record the failure and let the case go on. An optional
// last argument adds a message.
//
//   RUNNER_ASSERT_THROWS(statement, Type)
//       "assertion `throws Type` failed: <statement>[: message]\n  thrown: <what was thrown>"
//   RUNNER_ASSERT_THROWS_WITH(statement, Type, text)   what() must contain the text as well:
//       "assertion `throws Type with what() containing "text"` failed: ..."
//   RUNNER_ASSERT_NO_THROW(statement)
//       "assertion `throws nothing` failed: <statement>[: message]\n  thrown: <what was thrown>"
//
// What was thrown reads "nothing", or the thrown type's name followed, for a std::exception,
// by ": " and its what() quoted. The runner's own failures and skips raised inside the
// statement pass through, as does the unwinding of a thread being cancelled.

#include <optional>
#include <string>
#include <string_view>

#include "runner/check/assertions.h"

namespace runner::detail {

/// The failure text of an exception check: `check` is what the statement was to do ("throws
/// std::logic_error"), `thrown` what it did.
std::string exception_check_failure_text(std::string_view check, std::string_view statement,
                                         std::optional<std::string_view> message, std::string_view thrown);

/// "throws <type> with what() containing <text quoted>".
std::string throws_with_text(std::string_view type, std::string_view text);

/// What the exception being handled is, as a failure shows it; in a catch block only. The
/// runner's own failures and skips, and a thread's cancellation, are thrown on instead.
std::string thrown_now();

/// What a caught exception of a known type is: its type's name and what() quoted.
std::string thrown_exception_text(std::string_view type, const char* what);

}  // namespace runner::detail

// What failed is kept until the statement's exception is no longer being handled, so that the
// failure is raised outside the catch block.
#define RUNNER_DETAIL_THROWS(on_failure, statement, type, type_text, statement_text, ...)                \
  do {                                                                                                  \
    std::optional<std::string> runner_check_thrown;                                                     \
    try {                                                                                               \
      statement;                                                                                        \
      runner_check_thrown = "nothing";                                                                  \
    } catch (const type&) {                                                                             \
    } catch (...) {                                                                                     \
      runner_check_thrown = ::runner::detail::thrown_now();                                             \
    }                                                                                                   \
    if (runner_check_thrown)                                                                            \
      on_failure(::runner::detail::exception_check_failure_text("throws " type_text, statement_text,    \
                                                                ::runner::detail::check_message(__VA_ARGS__), \
                                                                *runner_check_thrown),                  \
                 ::runner::SourceLocation::current());                                                  \
  } while (false)

#define RUNNER_DETAIL_THROWS_WITH(on_failure, statement, type, text, type_text, statement_text, ...)        \
  do {                                                                                                     \
    std::optional<std::string> runner_check_thrown;                                                        \
    const std::string_view runner_check_text = (text);                                                     \
    try {                                                                                                  \
      statement;                                                                                           \
      runner_check_thrown = "nothing";                                                                     \
    } catch (const type& runner_check_error) {                                                             \
      if (std::string_view(runner_check_error.what()).find(runner_check_text) == std::string_view::npos)  \
        runner_check_thrown = ::runner::detail::thrown_exception_text(::runner::current_exception_type_name(), \
                                                                      runner_check_error.what());          \
    } catch (...) {                                                                                        \
      runner_check_thrown = ::runner::detail::thrown_now();                                                \
    }                                                                                                      \
    if (runner_check_thrown)                                                                               \
      on_failure(::runner::detail::exception_check_failure_text(                                           \
                     ::runner::detail::throws_with_text(type_text, runner_check_text), statement_text,     \
                     ::runner::detail::check_message(__VA_ARGS__), *runner_check_thrown),                  \
                 ::runner::SourceLocation::current());                                                     \
  } while (false)

#define RUNNER_DETAIL_NO_THROW(on_failure, statement, statement_text, ...)                                  \
  do {                                                                                                     \
    std::optional<std::string> runner_check_thrown;                                                        \
    try {                                                                                                  \
      statement;                                                                                           \
    } catch (...) {                                                                                        \
      runner_check_thrown = ::runner::detail::thrown_now();                                                \
    }                                                                                                      \
    if (runner_check_thrown)                                                                               \
      on_failure(::runner::detail::exception_check_failure_text("throws nothing", statement_text,          \
                                                                ::runner::detail::check_message(__VA_ARGS__), \
                                                                *runner_check_thrown),                     \
                 ::runner::SourceLocation::current());                                                     \
  } while (false)

#define RUNNER_ASSERT_THROWS(statement, type, ...) \
  RUNNER_DETAIL_THROWS(RUNNER_DETAIL_FATAL, statement, type, #type, #statement, __VA_ARGS__)
#define RUNNER_EXPECT_THROWS(statement, type, ...) \
  RUNNER_DETAIL_THROWS(RUNNER_DETAIL_NON_FATAL, statement, type, #type, #statement, __VA_ARGS__)
#define RUNNER_ASSERT_THROWS_WITH(statement, type, text, ...) \
  RUNNER_DETAIL_THROWS_WITH(RUNNER_DETAIL_FATAL, statement, type, text, #type, #statement, __VA_ARGS__)
#define RUNNER_EXPECT_THROWS_WITH(statement, type, text, ...) \
  RUNNER_DETAIL_THROWS_WITH(RUNNER_DETAIL_NON_FATAL, statement, type, text, #type, #statement, __VA_ARGS__)
#define RUNNER_ASSERT_NO_THROW(statement, ...) \
  RUNNER_DETAIL_NO_THROW(RUNNER_DETAIL_FATAL, statement, #statement, __VA_ARGS__)
#define RUNNER_EXPECT_NO_THROW(statement, ...) \
  RUNNER_DETAIL_NO_THROW(RUNNER_DETAIL_NON_FATAL, statement, #statement, __VA_ARGS__)
