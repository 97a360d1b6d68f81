# `cmake --install` puts the runner where find_package(golden_runner 1.0) finds it: the library
# as golden_runner::runner (on golden_runner::platform), golden_runner::backtraces for readable
# stack traces, the headers a suite includes under include/golden_runner, record_case_positions
# as golden_runner::record_case_positions, and runner_add_suite and golden_discover_cases.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(golden_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/golden_runner")

install(TARGETS golden_runner golden_platform golden_backtraces EXPORT golden_runner_targets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
# A build tool, not a command for users' search paths.
install(TARGETS record_case_positions EXPORT golden_runner_targets
        RUNTIME DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/golden_runner")

# The review of proposed golden files, a command for users' search paths.
install(TARGETS golden_review RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# Only what a suite includes: runner/runner.h, the headers of the sources that runner_add_suite
# generates (golden directory, proposal place), and everything they include, found when installing.
install(CODE "
  cmake_policy(PUSH)
  cmake_policy(VERSION 3.25)
  include(\"${PROJECT_SOURCE_DIR}/cmake/PublicHeaders.cmake\")
  golden_public_headers(headers \"${PROJECT_SOURCE_DIR}\" runner/runner.h runner/golden/golden_suite.h
                        runner/golden/proposal_place.h runner/cases/tool_suite.h)
  foreach(header IN LISTS headers)
    get_filename_component(header_dir \"\${header}\" DIRECTORY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}/golden_runner/\${header_dir}\"
         TYPE FILE FILES \"${PROJECT_SOURCE_DIR}/\${header}\")
  endforeach()
  cmake_policy(POP)
")

install(EXPORT golden_runner_targets NAMESPACE golden_runner:: DESTINATION "${golden_package_dir}"
        FILE golden_runnerTargets.cmake)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/golden_runnerConfigVersion.cmake"
                                 VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES
          "${PROJECT_SOURCE_DIR}/cmake/golden_runnerConfig.cmake"
          "${PROJECT_BINARY_DIR}/golden_runnerConfigVersion.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/Re2.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/Nettle.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/SystemLibrary.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/RunnerSuite.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/GoldenDiscoverCases.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/GoldenDiscoverCasesScript.cmake"
        DESTINATION "${golden_package_dir}")
