#pragma once

// Case files that the end-to-end tests of cases as files write into a fixture project, the same
// on Linux and under Wine.

#include <string_view>

namespace test_support {

/// Two steps in one home: a listener is set up, then a line is delivered to it from standard
/// input (no shell). Its golden exit code is 0.
inline constexpr std::string_view deliver_line_case = R"([[step]]
args = ["setup", "barid"]
ignore_result = true

[[step]]
args = ["deliver", "barid", "me"]
stdin = "hello world\n"
stderr_has = ["SENT:barid"]
)";

}  // namespace test_support
