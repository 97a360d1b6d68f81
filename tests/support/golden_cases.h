#pragma once

// The golden suite's cases as the project's own tests see them. The nine cases that the suite
// is specified with keep fixed names, texts and reports, and the tests that check those byte
// for byte name them from here; every other test takes the cases from the built suite's
// listing, so that a case added to tests/golden_zix.cpp needs no edit elsewhere.

#include <array>
#include <string>
#include <vector>

namespace e2e {

/// The nine specified cases by short name, in registry (ascending name) order.
inline constexpr std::array<const char*, 9> specified_golden_cases = {"cleanup_session_empty",
                                                                      "deliver",
                                                                      "deliver_no_target",
                                                                      "list_empty",
                                                                      "session_resume_empty",
                                                                      "setup",
                                                                      "stop_all",
                                                                      "stop_nonexistent",
                                                                      "unknown_cmd"};

/// The same nine in the order in which the suite's source defines them.
inline constexpr std::array<const char*, 9> specified_golden_source_order = {"list_empty",
                                                                             "unknown_cmd",
                                                                             "stop_nonexistent",
                                                                             "cleanup_session_empty",
                                                                             "session_resume_empty",
                                                                             "setup",
                                                                             "deliver",
                                                                             "deliver_no_target",
                                                                             "stop_all"};

/// The full names that a suite lists (`--list --format terse`, narrowed by `filters`), in
/// registry order.
std::vector<std::string> listed_cases(const std::string& suite, std::vector<std::string> filters = {});

/// Arguments that select exactly the nine specified cases, whatever else the suite holds.
std::vector<std::string> specified_selection();

}  // namespace e2e
