# find_package(golden_runner 1.0): the runner library (golden_runner::runner, on
# golden_runner::platform), golden_runner::backtraces (link it for readable function names in
# stack traces: it exports the executable's symbols), the tool that records case positions
# (golden_runner::record_case_positions), runner_add_suite and golden_discover_cases.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
# The regular-expression engine the library links (golden_runner::re2).
include("${CMAKE_CURRENT_LIST_DIR}/Re2.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/golden_runnerTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/RunnerSuite.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/GoldenDiscoverCases.cmake")
