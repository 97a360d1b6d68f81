# `cmake --install` puts the runner where find_package(golden_runner) finds it: the library as
# golden_runner::runner, its headers under include/golden_runner, record_case_positions as
# golden_runner::record_case_positions, and runner_add_suite and golden_discover_cases.
include(GNUInstallDirs)

set(golden_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/golden_runner")

install(TARGETS runner EXPORT golden_runner_targets ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
# A build tool, not a command for users' search paths.
install(TARGETS record_case_positions EXPORT golden_runner_targets
        RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/golden_runner")
install(DIRECTORY runner platform
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/golden_runner"
        FILES_MATCHING PATTERN "*.h"
        PATTERN "*_test.h" EXCLUDE
        PATTERN "*_test_support.h" EXCLUDE
        PATTERN "test_support" EXCLUDE)
install(EXPORT golden_runner_targets NAMESPACE golden_runner:: DESTINATION "${golden_package_dir}"
        FILE golden_runnerTargets.cmake)
install(FILES
          "${PROJECT_SOURCE_DIR}/cmake/golden_runnerConfig.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/RunnerSuite.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/GoldenDiscoverCases.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/GoldenDiscoverCasesScript.cmake"
        DESTINATION "${golden_package_dir}")
