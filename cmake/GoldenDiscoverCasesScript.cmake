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

execute_process(
  COMMAND "${SUITE_EXECUTABLE}" --list --format terse
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT ${DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${TESTS_FILE}")
  message(FATAL_ERROR "Listing the cases of ${SUITE_TARGET} failed (${status}):\n"
                      "  ${SUITE_EXECUTABLE} --list --format terse\n${errors}${listing}")
endif()

bracket_argument("${SUITE_EXECUTABLE}" executable)
bracket_argument("${WORKING_DIRECTORY}" working_directory)
bracket_arguments("${EXTRA_ARGS}" extra_args)
bracket_arguments("${TEST_PROPERTIES}" user_properties)
# A case that was ignored, or that the suite no longer has, must not count as passed. (These
# properties are lists of expressions, hence no semicolons.)
bracket_argument("test result: ok\\. 0 passed. 0 failed. 1 ignored." ignored_summary)
bracket_argument("(^|\n)running 0 tests\n" nothing_ran)

set(script "# The cases of ${SUITE_TARGET}, generated after its build by golden_discover_cases.\n")
set(count 0)
# Line by line through string positions rather than list operations, which would split at
# semicolons and treat brackets specially.
while(NOT listing STREQUAL "")
  string(FIND "${listing}" "\n" line_end)
  if(line_end EQUAL -1)
    message(FATAL_ERROR "The listing of ${SUITE_TARGET} does not end with a line feed: ${listing}")
  endif()
  string(SUBSTRING "${listing}" 0 ${line_end} line)
  math(EXPR rest_start "${line_end} + 1")
  string(SUBSTRING "${listing}" ${rest_start} -1 listing)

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

  bracket_argument("${name}" case_name)
  bracket_argument("${TEST_PREFIX}${name}${TEST_SUFFIX}" test_name)
  string(APPEND script
         "add_test(${test_name} ${executable} --exact${extra_args} -- ${case_name})\n"
         "set_tests_properties(${test_name} PROPERTIES WORKING_DIRECTORY ${working_directory}"
         " SKIP_REGULAR_EXPRESSION ${ignored_summary} FAIL_REGULAR_EXPRESSION ${nothing_ran}"
         " LABELS ${kind}${user_properties})\n")
  math(EXPR count "${count} + 1")
endwhile()

# Written whole and then moved, so ctest never includes half a script.
file(WRITE "${TESTS_FILE}.new" "${script}")
file(RENAME "${TESTS_FILE}.new" "${TESTS_FILE}")
