# runner_add_suite(<target> <source>...)
#
# Builds a suite executable from source files that register cases with the marks of
# runner/runner.h. For each C++ source the build records where each case name stands in it
# (relative to the calling project's directory) into a generated header that the marks read,
# and failure reports name the suite's files relative to that directory too.
#
# The suite links golden_runner::runner and gets no warning flags from here: the calling
# project's own settings apply to its code.

function(runner_add_suite target)
  set(sources ${ARGN})
  if(NOT sources)
    message(FATAL_ERROR "runner_add_suite(${target}): no source files given")
  endif()
  set(generated_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_case_positions")
  set(all_sources "")
  foreach(source IN LISTS sources)
    get_filename_component(source_abs "${source}" ABSOLUTE)
    list(APPEND all_sources "${source_abs}")
    if(NOT source_abs MATCHES "\\.(cpp|cc|cxx|c\\+\\+|C)$")
      continue()
    endif()
    file(RELATIVE_PATH recorded_path "${PROJECT_SOURCE_DIR}" "${source_abs}")
    # One header per source, named after its recorded path; the same source in another suite
    # of this directory gets the same name, in that suite's own include directory.
    string(MAKE_C_IDENTIFIER "${recorded_path}" header_stem)
    set(header_name "${header_stem}.positions.h")
    set(positions_header "${generated_dir}/${header_name}")
    add_custom_command(
      OUTPUT "${positions_header}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${generated_dir}"
      COMMAND golden_runner::record_case_positions "${source_abs}" "${recorded_path}" "${positions_header}"
      DEPENDS "${source_abs}" golden_runner::record_case_positions
      COMMENT "Recording case positions of ${recorded_path}"
      VERBATIM)
    list(APPEND all_sources "${positions_header}")
    get_source_file_property(definitions "${source_abs}" COMPILE_DEFINITIONS)
    if(NOT definitions MATCHES "RUNNER_CASE_POSITIONS=")
      set_property(SOURCE "${source_abs}" APPEND PROPERTY COMPILE_DEFINITIONS
                   "RUNNER_CASE_POSITIONS=\"${header_name}\"")
    endif()
  endforeach()
  add_executable(${target} ${all_sources})
  target_link_libraries(${target} PRIVATE golden_runner::runner)
  target_include_directories(${target} PRIVATE "${generated_dir}")
  # Failure locations relative to the project directory, as the recorded case positions are.
  target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
endfunction()
