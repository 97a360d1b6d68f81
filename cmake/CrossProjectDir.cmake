# A Windows cross build shares its source tree with native builds, whose stand-in tool is also
# target/debug/zix.exe; so it keeps a project directory of its own in the build tree:
#   <build>/project/target/debug/zix.exe   the Windows stand-in tool
#   <build>/project/tests/golden/zix/      a copy of the golden files, refreshed on every build
# The suite sees that directory through the drive that Wine maps to the root (Z:).
set(GOLDEN_PROJECT_DIR "${CMAKE_BINARY_DIR}/project")
set(GOLDEN_WINE_ROOT_DRIVE "Z:" CACHE STRING "The Wine drive that maps the host's root directory")
set(GOLDEN_PROJECT_DIR_ON_TARGET "${GOLDEN_WINE_ROOT_DRIVE}${GOLDEN_PROJECT_DIR}")
file(COPY "${PROJECT_SOURCE_DIR}/tests/golden/zix" DESTINATION "${GOLDEN_PROJECT_DIR}/tests/golden")
add_custom_target(golden_files_copy ALL
  COMMAND "${CMAKE_COMMAND}" -E copy_directory "${PROJECT_SOURCE_DIR}/tests/golden/zix"
          "${GOLDEN_PROJECT_DIR}/tests/golden/zix"
  COMMENT "Copying the golden files into the Windows project directory"
  VERBATIM)
set(RUNNER_TARGET_ROOT_DRIVE "${GOLDEN_WINE_ROOT_DRIVE}")
