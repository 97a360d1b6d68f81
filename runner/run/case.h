#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace runner {

class BenchHarness;

enum class CaseKind { unit, integration, doctest, unknown };

/// Whether a case passes only by raising a failure, and what its message must then contain.
struct ShouldPanic {
  enum class Form { not_expected, expected, expected_with_text };
  Form form = Form::not_expected;
  std::string_view expected_text;  ///< used with expected_with_text only
};

/// What a case function returns: nothing on success, else a failure text.
using CaseResult = std::optional<std::string>;
using TestFunction = CaseResult (*)();
using BenchmarkFunction = CaseResult (*)(BenchHarness&);
/// A test function of a case registered at run time, called with that case's own context.
using ContextTestFunction = CaseResult (*)(const void* context);

struct CaseFunction {
  enum class Kind { test, benchmark };
  Kind kind = Kind::test;
  TestFunction test = nullptr;            ///< set for Kind::test, unless test_in_context is
  BenchmarkFunction benchmark = nullptr;  ///< set for Kind::benchmark
  ContextTestFunction test_in_context = nullptr;  ///< for Kind::test: called with `context`
  const void* context = nullptr;

  /// Runs a function of Kind::test.
  CaseResult run_test() const { return test_in_context != nullptr ? test_in_context(context) : test(); }
};

/// The run loop pads benchmark names in the console reports; the mark lives on its own copy.
enum class NamePadding { none, pad_on_right };

/// Where a case's name stands in its source file (1-based; end_col is one past the name).
struct SourcePosition {
  std::size_t start_line = 0;
  std::size_t start_col = 0;
  std::size_t end_line = 0;
  std::size_t end_col = 0;
};

/// A case name's position as the build recorded it from the source text.
struct RecordedPosition {
  std::string_view name;
  SourcePosition position;
};

/// One registered case. The registry's descriptors are constant; the runner works on copies.
struct CaseDescriptor {
  std::string_view name;
  bool ignore = false;
  std::optional<std::string_view> ignore_message;
  ShouldPanic should_panic;
  std::string_view source_path;
  std::size_t start_line = 0;
  std::size_t start_col = 0;
  std::size_t end_line = 0;
  std::size_t end_col = 0;
  bool build_fails = false;
  bool build_only = false;
  CaseKind case_kind = CaseKind::unit;
  CaseFunction case_function;
  NamePadding name_padding = NamePadding::none;  ///< set by the run loop on its copies only
  bool serial = false;  ///< never runs beside another case (it shares state with others)

  bool is_benchmark() const { return case_function.kind == CaseFunction::Kind::benchmark; }
};

/// The registry handed to the runner: descriptors in ascending byte order of name.
using Registry = std::span<const CaseDescriptor* const>;

}  // namespace runner
