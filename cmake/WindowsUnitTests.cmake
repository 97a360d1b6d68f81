# The unit tests that need what only the POSIX side has leave the Windows build: real ptys,
# bash, tput, python3's json module and xmllint as oracles (a Windows program under Wine cannot
# run Linux programs), and the process helpers of the end-to-end tests.
set(_golden_posix_only_tests
  runner/formatters/document_checks_test_support.cpp
  runner/formatters/json_escape_test.cpp
  runner/formatters/json_formatter_test.cpp
  runner/formatters/junit_formatter_test.cpp
  runner/formatters/xml_text_test.cpp
  runner/run/bazel_protocol_test.cpp
  runner/terminal/capability_names_test.cpp
  runner/terminal/real_descriptions_test.cpp)
get_target_property(_golden_sources runner_unit_tests SOURCES)
get_target_property(_golden_source_dir runner_unit_tests SOURCE_DIR)
set(_golden_kept)
foreach(source IN LISTS _golden_sources)
  get_filename_component(absolute "${source}" ABSOLUTE BASE_DIR "${_golden_source_dir}")
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${absolute}")
  if(NOT relative IN_LIST _golden_posix_only_tests)
    list(APPEND _golden_kept "${source}")
  endif()
endforeach()
set_property(TARGET runner_unit_tests PROPERTY SOURCES ${_golden_kept})
get_target_property(_golden_links runner_unit_tests LINK_LIBRARIES)
list(REMOVE_ITEM _golden_links e2e_support)
set_property(TARGET runner_unit_tests PROPERTY LINK_LIBRARIES ${_golden_links})

# Runs after the discovered tests are added (include files are read in the order given), told
# whether a Windows bash is on the tests' search path.
set(_golden_bash_state "${CMAKE_BINARY_DIR}/golden_windows_bash.cmake")
file(GENERATE OUTPUT "${_golden_bash_state}" CONTENT "set(GOLDEN_WINDOWS_BASH_FOUND ${GOLDEN_WINDOWS_BASH_FOUND})\n")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY TEST_INCLUDE_FILES
             "${_golden_bash_state}" "${PROJECT_SOURCE_DIR}/cmake/WindowsDisabledTests.cmake")
