# cmake -D SOURCE_DIR=<project directory> -P CheckLayering.cmake
#
# The layers include only downwards: platform/ knows nothing of runner/ or tests/, and the
# runner's own code nothing of tests/; the tests beside either (*_test.cpp) use tests/support. Lists every include that breaks this, with its file and line, and fails if any does.
if(NOT IS_DIRECTORY "${SOURCE_DIR}/platform" OR NOT IS_DIRECTORY "${SOURCE_DIR}/runner")
  message(FATAL_ERROR "SOURCE_DIR must name the project directory (got \"${SOURCE_DIR}\")")
endif()

set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")

# Appends to `violations` each include in `file` whose path starts with one of `forbidden`.
function(check_includes file forbidden)
  file(STRINGS "${SOURCE_DIR}/${file}" lines)
  set(found "${violations}")
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(NOT line MATCHES "${include_pattern}")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    foreach(layer IN LISTS forbidden)
      if(included MATCHES "^${layer}/")
        list(APPEND found "${file}:${line_number}: includes ${included}")
      endif()
    endforeach()
  endforeach()
  set(violations "${found}" PARENT_SCOPE)
endfunction()

set(violations "")
set(source_globs *.h *.hpp *.cpp *.cc *.inc)
set(platform_files "")
set(runner_files "")
foreach(glob IN LISTS source_globs)
  file(GLOB_RECURSE matched RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false "${SOURCE_DIR}/platform/${glob}")
  list(APPEND platform_files ${matched})
  file(GLOB_RECURSE matched RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false "${SOURCE_DIR}/runner/${glob}")
  list(APPEND runner_files ${matched})
endforeach()
list(SORT platform_files)
list(SORT runner_files)

# A test beside the code it tests takes its helpers from tests/support, the one home of test
# helpers; the code itself never reaches into tests/.
foreach(file IN LISTS platform_files)
  if(file MATCHES "_test\\.cpp$")
    check_includes("${file}" "runner")
  else()
    check_includes("${file}" "runner;tests")
  endif()
endforeach()
foreach(file IN LISTS runner_files)
  if(NOT file MATCHES "_test\\.cpp$")
    check_includes("${file}" "tests")
  endif()
endforeach()

list(LENGTH platform_files platform_count)
list(LENGTH runner_files runner_count)
if(platform_count EQUAL 0 OR runner_count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}/platform or ${SOURCE_DIR}/runner")
endif()
if(violations)
  list(JOIN violations "\n  " listed)
  message(FATAL_ERROR "includes that reach up a layer (platform/ may not include runner/ or tests/, "
                      "the runner's code may not include tests/):\n  ${listed}")
endif()
message(STATUS "layering holds: ${platform_count} files under platform/, ${runner_count} under runner/")
