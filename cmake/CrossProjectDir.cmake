# A Windows cross build shares its source tree with native builds, whose stand-in tool is also
# target/debug/zix.exe; so it keeps a project directory of its own in the build tree:
#   <build>/project/target/debug/zix.exe   the Windows stand-in tool
#   <build>/project/tests/golden/zix       a symbolic link to the source tree's golden files, so
#                                          that GOLDEN_UPDATE rewrites them where git sees them
# The suite sees that directory through the drive that Wine maps to the root (Z:).
set(GOLDEN_PROJECT_DIR "${CMAKE_BINARY_DIR}/project")
set(GOLDEN_WINE_ROOT_DRIVE "Z:" CACHE STRING "The Wine drive that maps the host's root directory")
set(GOLDEN_PROJECT_DIR_ON_TARGET "${GOLDEN_WINE_ROOT_DRIVE}${GOLDEN_PROJECT_DIR}")

set(_golden_linked_dir "${GOLDEN_PROJECT_DIR}/tests/golden/zix")
if(NOT IS_SYMLINK "${_golden_linked_dir}")
  # Earlier builds kept a copy here, refreshed on every build: nothing of it is worth keeping.
  file(REMOVE_RECURSE "${_golden_linked_dir}")
  file(MAKE_DIRECTORY "${GOLDEN_PROJECT_DIR}/tests/golden")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/tests/golden/zix" "${_golden_linked_dir}" SYMBOLIC)
endif()
# Golden directories that suites declare (runner_add_suite GOLDEN_DIR) are seen through that drive.
set(RUNNER_TARGET_ROOT_DRIVE "${GOLDEN_WINE_ROOT_DRIVE}")

include(cmake/WindowsBash.cmake)
