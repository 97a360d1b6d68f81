#pragma once

// Tests that need a program from a Debian package the build itself does not need skip, naming
// the package, on a machine without it; CI installs every package and fails on any skip. Such a
// test must be named in cmake/OptionalPackages.cmake, which says at configure time what will
// skip; one that is not fails, with or without the program.
//
//   TEST(Reports, ReadBackAsXml) {
//     SKIP_WITHOUT_PROGRAM("xmllint", "libxml2-utils");
//     ...
//   }

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace e2e {

/// "<program> is not installed (Debian package <package>)" when no executable `program` is on
/// PATH (or in /usr/bin); nothing when there is one.
std::optional<std::string> missing_program(std::string_view program, std::string_view package);

/// What is wrong when `test` ("Suite.Name") may skip for want of `program` but
/// cmake/OptionalPackages.cmake does not name it; nothing when it does.
std::optional<std::string> undeclared_skip(std::string_view program, std::string_view test);

/// "Suite.Name" of the running test.
inline std::string current_test_name() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

}  // namespace e2e

#define SKIP_WITHOUT_PROGRAM(program, package)                                                   \
  if (const auto e2e_undeclared = ::e2e::undeclared_skip(program, ::e2e::current_test_name())) \
    FAIL() << *e2e_undeclared;                                                                   \
  else if (const auto e2e_missing_program = ::e2e::missing_program(program, package))           \
  GTEST_SKIP() << *e2e_missing_program
