# Run by golden_discover_cases after each build of a suite (cmake -P): lists the suite's cases
# and writes the CTest script that registers one test per case.
#
# Inputs (-D): SUITE_TARGET, SUITE_EXECUTABLE, WORKING_DIRECTORY, EXTRA_ARGS, TEST_PREFIX,
# TEST_SUFFIX, TEST_PROPERTIES, DISCOVERY_TIMEOUT, TESTS_FILE.

cmake_minimum_required(VERSION 3.25)

# A bracket argument holding `text` exactly: case names may hold blanks, quotes, semicolons,
# brackets and "${", none of which may be read as CMake syntax.
function(bracket_argument text out_var)
  set(level "")
  while(text MATCHES "\\]${level}\\]")
    string(APPEND level "=")
  endwhile()
  set(${out_var} "[${level}[${text}]${level}]" PARENT_SCOPE)
endfunction()

# Each element of a list as a bracket argument, joined by blanks.
function(bracket_arguments list out_var)
  set(joined "")
  foreach(item IN LISTS list)
    bracket_argument("${item}" quoted)
    string(APPEND joined " ${quoted}")
  endforeach()
  set(${out_var} "${joined}" PARENT_SCOPE)
endfunction()

# The suite writes its listing to a file of ours as well (GOLDEN_LISTING_FILE), so that what its
# main prints to standard output (a banner) is not read as cases. Standard output serves a
# suite whose runner writes no such file.
set(listing_file "${TESTS_FILE}.listing")
file(REMOVE "${listing_file}")
set(ENV{GOLDEN_LISTING_FILE} "${listing_file}")
execute_process(
  COMMAND "${SUITE_EXECUTABLE}" --list --format terse
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
unset(ENV{GOLDEN_LISTING_FILE})
if(NOT status EQUAL 0)
  file(REMOVE "${TESTS_FILE}" "${listing_file}")
  message(FATAL_ERROR "Listing the cases of ${SUITE_TARGET} failed (${status}):\n"
                      "  ${SUITE_EXECUTABLE} --list --format terse\n${errors}${listing}")
endif()
if(EXISTS "${listing_file}")
  file(READ "${listing_file}" listing)
  file(REMOVE "${listing_file}")
endif()

bracket_argument("${SUITE_EXECUTABLE}" executable)
bracket_argument("${WORKING_DIRECTORY}" working_directory)
bracket_arguments("${EXTRA_ARGS}" extra_args)
bracket_arguments("${TEST_PROPERTIES}" user_properties)
# A case that was ignored, or that the suite no longer has, must not count as passed. (These
# properties are lists of expressions, hence no semicolons.)
bracket_argument("test result: ok\\. 0 passed. 0 failed. 1 ignored." ignored_summary)
bracket_argument("(^|\n)running 0 tests\n" nothing_ran)

set(new_tests_file "${TESTS_FILE}.new")
file(WRITE "${new_tests_file}" "# The cases of ${SUITE_TARGET}, generated after its build by golden_discover_cases.\n")
if(NOT listing STREQUAL "" AND NOT listing MATCHES "\n$")
  message(FATAL_ERROR "The listing of ${SUITE_TARGET} does not end with a line feed: ${listing}")
endif()
# One list element per line, in linear time: the characters that a list would split at or group
# by, or read as an escape (semicolons, brackets, backslashes), are escaped with a control
# character first and put back per line.
string(ASCII 31 escape)
string(REPLACE "${escape}" "${escape}e" encoded "${listing}")
string(REPLACE "\\" "${escape}b" encoded "${encoded}")
string(REPLACE ";" "${escape}s" encoded "${encoded}")
string(REPLACE "[" "${escape}o" encoded "${encoded}")
string(REPLACE "]" "${escape}c" encoded "${encoded}")
string(REPLACE "\n" ";" lines "${encoded}")

set(pending "")
set(pending_count 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()  # after the last line feed
  endif()
  string(REPLACE "${escape}c" "]" line "${line}")
  string(REPLACE "${escape}o" "[" line "${line}")
  string(REPLACE "${escape}s" ";" line "${line}")
  string(REPLACE "${escape}b" "\\" line "${line}")
  string(REPLACE "${escape}e" "${escape}" line "${line}")

  # "name: kind"; a name may itself hold ": ", the kind never does.
  string(FIND "${line}" ": " separator REVERSE)
  if(separator EQUAL -1)
    message(FATAL_ERROR "Unexpected line in the listing of ${SUITE_TARGET}: ${line}")
  endif()
  string(SUBSTRING "${line}" 0 ${separator} name)
  math(EXPR kind_start "${separator} + 2")
  string(SUBSTRING "${line}" ${kind_start} -1 kind)
  if(NOT kind STREQUAL "test" AND NOT kind STREQUAL "benchmark")
    message(FATAL_ERROR "Unexpected kind in the listing of ${SUITE_TARGET}: ${line}")
  endif()

  # A name without a closing bracket needs no search for a bracket level.
  if(name MATCHES "]")
    bracket_argument("${name}" case_name)
  else()
    set(case_name "[[${name}]]")
  endif()
  set(test_name "${TEST_PREFIX}${name}${TEST_SUFFIX}")
  if(test_name MATCHES "]")
    bracket_argument("${test_name}" test_name)
  else()
    set(test_name "[[${test_name}]]")
  endif()
  string(APPEND pending
         "add_test(${test_name} ${executable} --exact${extra_args} -- ${case_name})\n"
         "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${working_directory}"
         " SKIP_REGULAR_EXPRESSION ${ignored_summary} FAIL_REGULAR_EXPRESSION ${nothing_ran}"
         " LABELS ${kind}${user_properties})\n")
  # Appending to one growing variable would copy all of it each time: written in batches.
  math(EXPR pending_count "${pending_count} + 1")
  if(pending_count EQUAL 200)
    file(APPEND "${new_tests_file}" "${pending}")
    set(pending "")
    set(pending_count 0)
  endif()
endforeach()
file(APPEND "${new_tests_file}" "${pending}")

# Written whole and then moved, so ctest never includes half a script.
file(RENAME "${new_tests_file}" "${TESTS_FILE}")
