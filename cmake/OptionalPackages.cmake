# Optional Debian packages: a test that needs one skips on a machine without it, naming the
# package. Configuring names each missing package and the tests that will skip for want of it,
# so that the test command's ordinary output says so, not only `ctest -V`. CI installs them all
# and fails on any skip.
#
# The other direction is checked too: a test that skips for want of a program (the
# SKIP_WITHOUT_PROGRAM of tests/support/optional_programs.h) fails when this list does not name
# it, so the configure-time line cannot fall behind the tests.

# golden_optional_package(<package> PROGRAM <program> | FILES_UNDER <directory>
#                         TESTS <test name or Suite.* pattern>...)
function(golden_optional_package package)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;FILES_UNDER" "TESTS")
  if(arg_PROGRAM)
    # As the tests look: on PATH, then in /usr/bin. Not cached, so installing or removing the
    # package shows at the next configure.
    find_program(found_program ${arg_PROGRAM} PATHS /usr/bin NO_CACHE)
    set(present "${found_program}")
    set(lack "no ${arg_PROGRAM}")
    list(JOIN arg_TESTS " " patterns)
    set_property(GLOBAL APPEND_STRING PROPERTY golden_optional_programs
                 "    {\"${arg_PROGRAM}\", \"${patterns}\"},\n")
  else()
    file(GLOB_RECURSE present LIST_DIRECTORIES false "${arg_FILES_UNDER}/*")
    set(lack "nothing under ${arg_FILES_UNDER}")
  endif()
  if(NOT present)
    list(JOIN arg_TESTS ", " names)
    message(NOTICE "Optional package ${package} is not installed (${lack}); these tests will skip: ${names}")
  endif()
endfunction()

golden_optional_package(libxml2-utils PROGRAM xmllint TESTS
  SplitClassName.ByCaseKind
  JunitFormatterTest.HostileDocumentIsWellFormedAndReadsBack
  CdataWrap.ReadsBackThroughAnXmlReader
  FormatsEndToEnd.SampleSuiteJunitDocument
  GoldenFormatsEndToEnd.EveryPassingCaseAsJunit
  TimeLimitsEndToEnd.EnsureTimeFailsOnlyCasesThatWouldPass
  LauncherEndToEnd.ThreeShardsRunTheSelectionOnceBetweenThem
  LauncherEndToEnd.ShardBeyondTheSelectionRunsNothing
  LauncherEndToEnd.XmlOutputFileHoldsTheJunitDocumentBesideAnyFormat
  LauncherEndToEnd.GoldenSuiteInThreeShards)
golden_optional_package(python3 PROGRAM python3 TESTS
  JsonFormatterTest.*
  JsonEscape.ReadsBackThroughAJsonReader
  FormatsEndToEnd.SampleSuiteJsonStream
  FormatsEndToEnd.SampleSuiteJsonWithTimesAndOutput
  FormatsEndToEnd.ListingAsDiscoveryEvents
  GoldenFormatsEndToEnd.SingleCaseAsJson
  GoldenFormatsEndToEnd.DiscoveredLineOfGoldenSetup
  GoldenFormatsEndToEnd.ZeroIntegrationLimitsFailEveryCaseUnderEnsureTime
  TimeLimitsEndToEnd.EnsureTimeFailsOnlyCasesThatWouldPass
  RelocatedSuite.TheSettingsFileIsValidJsonNamingTheDefaultBuild)
golden_optional_package(tmux PROGRAM tmux TESTS
  GoldenReviewOnATerminal.*)
golden_optional_package(ncurses-term FILES_UNDER /usr/share/terminfo TESTS
  FindDescriptionFile.AnEmptyTerminfoDirsPartIsTheSystemDirectory)

get_property(golden_optional_programs GLOBAL PROPERTY golden_optional_programs)
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/generated/optional_package_tests.h" CONTENT
"// Generated from cmake/OptionalPackages.cmake; do not edit.
#pragma once

namespace e2e {

/// Each optional program and the tests (names or Suite.* patterns, separated by blanks) that
/// may skip for want of it.
struct OptionalProgramTests {
  const char* program;
  const char* tests;
};

inline constexpr OptionalProgramTests optional_program_tests[] = {
@golden_optional_programs@};

}  // namespace e2e
" @ONLY)
