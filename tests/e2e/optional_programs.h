#pragma once

// Tests that need a program from a Debian package the build itself does not need skip, naming
// the package, on a machine without it; CI installs every package and fails on any skip.
//
//   TEST(Reports, ReadBackAsXml) {
//     SKIP_WITHOUT_PROGRAM("xmllint", "libxml2-utils");
//     ...
//   }

#include <optional>
#include <string>
#include <string_view>

namespace e2e {

/// "<program> is not installed (Debian package <package>)" when no executable `program` is on
/// PATH (or in /usr/bin); nothing when there is one.
std::optional<std::string> missing_program(std::string_view program, std::string_view package);

}  // namespace e2e

#define SKIP_WITHOUT_PROGRAM(program, package)                                   \
  if (const auto e2e_missing_program = ::e2e::missing_program(program, package)) \
  GTEST_SKIP() << *e2e_missing_program
