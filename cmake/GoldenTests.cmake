# The project's own tests, declared: which sources make a test program, which programs it runs,
# its labels and its time limit. The paths of the programs (and of the fixtures the tests read)
# reach the tests through one generated header, golden_test_programs.h:
#   test_programs::<target>   a built executable, e.g. test_programs::sample_suite
#   test_paths::<name>        a source path, a fixture or a setting of this build
# A Windows cross build runs its tests under Wine, which sees the host's files through a drive
# of its own: every path there carries that drive (RUNNER_TARGET_ROOT_DRIVE).

set(GOLDEN_TEST_PROGRAMS_DIR "${PROJECT_BINARY_DIR}/golden_test_programs")
set_property(GLOBAL PROPERTY golden_test_programs "")
set_property(GLOBAL PROPERTY golden_test_paths "")

# golden_test_program(<target>...)
# Executables whose paths the tests read as test_programs::<target>.
function(golden_test_program)
  get_property(known GLOBAL PROPERTY golden_test_programs)
  foreach(program IN LISTS ARGN)
    if(NOT program IN_LIST known)
      set_property(GLOBAL APPEND PROPERTY golden_test_programs ${program})
      list(APPEND known ${program})
    endif()
  endforeach()
endfunction()

# golden_test_path(<name> <path> [TEXT])
# A path the tests read as test_paths::<name>. TEXT: a setting, not a path (no Wine drive).
function(golden_test_path name value)
  cmake_parse_arguments(PARSE_ARGV 2 arg "TEXT" "" "")
  if(NOT arg_TEXT AND CMAKE_CROSSCOMPILING AND WIN32 AND RUNNER_TARGET_ROOT_DRIVE)
    set(value "${RUNNER_TARGET_ROOT_DRIVE}${value}")
  endif()
  set_property(GLOBAL APPEND_STRING PROPERTY golden_test_paths
               "inline constexpr const char* ${name} = R\"golden_path(${value})golden_path\";\n")
endfunction()

# golden_add_test_program(<target> SOURCES <file>... [PROGRAMS <target>...] [LIBRARIES <target>...])
# A GoogleTest program of this project's tests: linked with the test support library and
# GoogleTest's main, built after the programs it runs, with the paths of those in its reach.
function(golden_add_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PROGRAMS;LIBRARIES")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE golden_test_support ${arg_LIBRARIES} GTest::gtest GTest::gtest_main)
  golden_project_warnings(${target})
  golden_test_code(${target})
  # A precompiled header pays for itself from a few files on.
  list(LENGTH arg_SOURCES source_count)
  if(source_count GREATER 2)
    golden_precompile_headers(${target} <gtest/gtest.h>)
  endif()
  if(arg_PROGRAMS)
    golden_test_program(${arg_PROGRAMS})
    add_dependencies(${target} ${arg_PROGRAMS})
  endif()
endfunction()

# golden_add_e2e_test(<target> SOURCES <file>... [PROGRAMS <target>...] [LIBRARIES <target>...]
#                     [LABELS <label>...] [TIMEOUT <seconds>] [RESOURCE_LOCK <name>])
# An end-to-end test program whose GoogleTest cases CTest runs one by one. TIMEOUT is CTest's
# backstop for each (GOLDEN_TEST_TIMEOUT by default); every program a test starts has a shorter
# limit of its own.
function(golden_add_e2e_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;RESOURCE_LOCK" "SOURCES;PROGRAMS;LIBRARIES;LABELS")
  golden_add_test_program(${target} SOURCES ${arg_SOURCES} PROGRAMS ${arg_PROGRAMS} LIBRARIES ${arg_LIBRARIES})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${GOLDEN_TEST_TIMEOUT})
  endif()
  set(properties TIMEOUT ${arg_TIMEOUT})
  if(arg_LABELS)
    list(APPEND properties LABELS ${arg_LABELS})
  endif()
  if(arg_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${arg_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  foreach(label IN LISTS arg_LABELS)
    golden_tests_need(${label} ${target})
  endforeach()
endfunction()

# golden_tests_need(<label> <target>...)
# The targets that the tests labelled <label> run, built by the target tests_<label> alone (CI's
# sanitizer stages build tests_runner and run `-L runner`). golden_add_e2e_test adds its program
# under each of its labels; a test program registered otherwise is added where it is.
function(golden_tests_need label)
  if(NOT TARGET tests_${label})
    add_custom_target(tests_${label})
  endif()
  add_dependencies(tests_${label} ${ARGN})
endfunction()

# golden_write_test_programs()
# Writes golden_test_programs.h with every program and path declared so far. Called once, after
# every directory of tests has declared its own.
function(golden_write_test_programs)
  get_property(programs GLOBAL PROPERTY golden_test_programs)
  get_property(paths GLOBAL PROPERTY golden_test_paths)
  set(drive "")
  if(CMAKE_CROSSCOMPILING AND WIN32 AND RUNNER_TARGET_ROOT_DRIVE)
    set(drive "${RUNNER_TARGET_ROOT_DRIVE}")
  endif()
  set(declarations "")
  foreach(program IN LISTS programs)
    string(APPEND declarations
           "inline constexpr const char* ${program} = R\"golden_path(${drive}$<TARGET_FILE:${program}>)golden_path\";\n")
  endforeach()
  file(GENERATE OUTPUT "${GOLDEN_TEST_PROGRAMS_DIR}/golden_test_programs.h" CONTENT
       "// Generated by CMake (cmake/GoldenTests.cmake); do not edit.
#pragma once
// The built executables that the tests run.
namespace test_programs {
${declarations}}
// Source paths, fixtures and settings of this build that the tests read.
namespace test_paths {
${paths}}
")
endfunction()

# golden_windows_unit_tests(<target>)
# Unit tests built for Windows: those written against POSIX setenv/unsetenv run unchanged (a
# shim forced into every source), and those that have no meaning there, or need a Windows bash
# that is missing, are disabled once CTest has discovered them (cmake/WindowsDisabledTests.cmake,
# told whether a Windows bash is on the tests' search path).
function(golden_windows_unit_tests target)
  set(shim "${PROJECT_SOURCE_DIR}/tests/support/windows/posix_env_shim.h")
  if(MSVC)
    target_compile_options(${target} PRIVATE "/FI${shim}")
  else()
    target_compile_options(${target} PRIVATE -include "${shim}")
  endif()
  set(bash_state "${PROJECT_BINARY_DIR}/golden_windows_bash.cmake")
  get_property(written GLOBAL PROPERTY golden_windows_bash_state_written)
  if(NOT written)
    file(GENERATE OUTPUT "${bash_state}" CONTENT "set(GOLDEN_WINDOWS_BASH_FOUND ${GOLDEN_WINDOWS_BASH_FOUND})\n")
    set_property(GLOBAL PROPERTY golden_windows_bash_state_written TRUE)
  endif()
  # Read after the discovered tests are added: include files are read in the order given.
  get_target_property(directory ${target} SOURCE_DIR)
  set_property(DIRECTORY "${directory}" APPEND PROPERTY TEST_INCLUDE_FILES
               "${bash_state}" "${PROJECT_SOURCE_DIR}/cmake/WindowsDisabledTests.cmake")
endfunction()
