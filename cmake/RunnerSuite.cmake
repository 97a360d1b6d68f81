# runner_add_suite(<target> <source>)
#
# Builds a suite executable from one source file that registers its cases with the marks of
# runner/run/register.h. The build records where each case name stands in that file (relative
# to the project directory) into a generated header, which the marks read.
function(runner_add_suite target source)
  get_filename_component(source_abs "${source}" ABSOLUTE)
  file(RELATIVE_PATH recorded_path "${PROJECT_SOURCE_DIR}" "${source_abs}")
  set(generated_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_generated")
  set(positions_header "${generated_dir}/${target}_case_positions.h")
  add_custom_command(
    OUTPUT "${positions_header}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${generated_dir}"
    COMMAND record_case_positions "${source_abs}" "${recorded_path}" "${positions_header}"
    DEPENDS "${source_abs}" record_case_positions
    COMMENT "Recording case positions of ${recorded_path}"
    VERBATIM)
  add_executable(${target} "${source_abs}" "${positions_header}")
  target_link_libraries(${target} PRIVATE runner)
  target_include_directories(${target} PRIVATE "${generated_dir}")
  set_source_files_properties("${source_abs}" PROPERTIES
    COMPILE_DEFINITIONS "RUNNER_CASE_POSITIONS=\"${target}_case_positions.h\"")
  golden_project_warnings(${target})
endfunction()
