# golden_discover_cases(<target>
#                       [EXTRA_ARGS <arg>...]
#                       [WORKING_DIRECTORY <dir>]
#                       [TEST_PREFIX <prefix>]
#                       [TEST_SUFFIX <suffix>]
#                       [PROPERTIES <name> <value>...]
#                       [DISCOVERY_TIMEOUT <seconds>]
#                       [CASES <dir>])
#
# Registers every case of the suite executable <target> as a CTest test of its own, so that
# `ctest -R <pattern>` picks single cases and CTest's own parallelism (-j) spreads them.
#
# The cases are not known when the project is configured: after each build of <target> the
# suite lists them (`--list --format terse`), and a CTest script generated from that listing
# is included when ctest runs, so added or renamed cases need no new configure step.
#
# Each test is named <prefix><case name><suffix> and runs
#   <target> --exact <extra args> -- <case name>
# in WORKING_DIRECTORY (default: the current binary directory). The "--" keeps a case name
# that begins with "-" a name. With the console reports (pretty or terse), a test whose case is
# ignored counts as skipped and one that ran no case (a stale listing) fails. Each test is
# labelled with its case's kind (test or benchmark). PROPERTIES are set on every test after
# those (LABELS add to the kind); their values must not be lists. DISCOVERY_TIMEOUT (default
# 60) bounds the listing, in seconds.
#
# CASES names the folder of a suite's case files (`*.case.toml`, read by the suite when it
# starts, in subfolders too): ctest then lists the suite again before it runs whenever the
# executable, the folder, a subfolder or a case file in them is newer than the last listing, so that a case file added, changed or
# removed needs neither a build nor a configure step (single-configuration generators).

function(golden_discover_cases target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "WORKING_DIRECTORY;TEST_PREFIX;TEST_SUFFIX;DISCOVERY_TIMEOUT;CASES"
                        "EXTRA_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "golden_discover_cases: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "golden_discover_cases: ${target} is not a target of this project")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()

  # One pair of files per call, so one suite can be registered twice with other arguments.
  get_property(calls TARGET ${target} PROPERTY GOLDEN_DISCOVER_CASES_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${target} PROPERTY GOLDEN_DISCOVER_CASES_CALLS ${calls})
  set(file_base "${CMAKE_CURRENT_BINARY_DIR}/${target}[${calls}]")
  set(include_file "${file_base}_include.cmake")

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(tests_file "${file_base}_tests-$<CONFIG>.cmake")
    set(tests_file_at_test_time "${file_base}_tests-\${CTEST_CONFIGURATION_TYPE}.cmake")
  else()
    set(tests_file "${file_base}_tests.cmake")
    set(tests_file_at_test_time "${tests_file}")
  endif()

  set(listing_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/GoldenDiscoverCasesScript.cmake")
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS "${tests_file}"
    COMMAND "${CMAKE_COMMAND}"
            -D "SUITE_TARGET=${target}"
            -D "SUITE_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "WORKING_DIRECTORY=${arg_WORKING_DIRECTORY}"
            -D "EXTRA_ARGS=${arg_EXTRA_ARGS}"
            -D "TEST_PREFIX=${arg_TEST_PREFIX}"
            -D "TEST_SUFFIX=${arg_TEST_SUFFIX}"
            -D "TEST_PROPERTIES=${arg_PROPERTIES}"
            -D "DISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}"
            -D "TESTS_FILE=${tests_file}"
            -P "${listing_script}"
    COMMENT "Listing the cases of ${target} for CTest"
    VERBATIM)

  set(relist "")
  if(arg_CASES AND NOT multi_config)
    get_filename_component(cases_dir "${arg_CASES}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    # Run by ctest before the listing is included: a listing older than what it lists is made again.
    set(relist_file "${file_base}_relist.cmake")
    file(GENERATE OUTPUT "${relist_file}" CONTENT
"# Lists ${target} again when it or a case file changed after the last listing.
set(golden_stale_listing FALSE)
if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${tests_file}]==] OR [==[$<TARGET_FILE:${target}>]==] IS_NEWER_THAN [==[${tests_file}]==]
     OR [==[${cases_dir}]==] IS_NEWER_THAN [==[${tests_file}]==])
    set(golden_stale_listing TRUE)
  else()
    # Case files in subfolders are cases too; a subfolder changes when one is added or removed.
    file(GLOB_RECURSE golden_case_files LIST_DIRECTORIES true [==[${cases_dir}/*]==])
    foreach(golden_case_file IN LISTS golden_case_files)
      if((golden_case_file MATCHES [==[[.]case[.]toml$]==] OR IS_DIRECTORY \"\${golden_case_file}\")
         AND \"\${golden_case_file}\" IS_NEWER_THAN [==[${tests_file}]==])
        set(golden_stale_listing TRUE)
      endif()
    endforeach()
  endif()
endif()
if(golden_stale_listing)
  set(SUITE_TARGET [==[${target}]==])
  set(SUITE_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
  set(WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==])
  set(EXTRA_ARGS [==[${arg_EXTRA_ARGS}]==])
  set(TEST_PREFIX [==[${arg_TEST_PREFIX}]==])
  set(TEST_SUFFIX [==[${arg_TEST_SUFFIX}]==])
  set(TEST_PROPERTIES [==[${arg_PROPERTIES}]==])
  set(DISCOVERY_TIMEOUT [==[${arg_DISCOVERY_TIMEOUT}]==])
  set(TESTS_FILE [==[${tests_file}]==])
  include([==[${listing_script}]==])
endif()
")
    set(relist "include(\"${relist_file}\")\n")
  endif()

  # Until the suite is built there is nothing to include; a test that says so beats none.
  file(WRITE "${include_file}"
       "${relist}"
       "if(EXISTS \"${tests_file_at_test_time}\")\n"
       "  include(\"${tests_file_at_test_time}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
