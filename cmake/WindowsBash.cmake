# GOLDEN_WINDOWS_BASH: a Windows bash.exe for the golden suite's shell-form cases under Wine,
# which cannot start the host's bash. Its folder goes on the Windows search path (WINEPATH) of
# every program the build runs under Wine; the program itself stays where it is. A relative
# value is taken from the source directory. Empty: the shell-form cases are skipped.
set(GOLDEN_WINDOWS_BASH "" CACHE STRING
    "A Windows bash.exe whose folder the tests under Wine search (empty: shell-form golden cases skipped)")
set(GOLDEN_WINDOWS_BASH_FOUND OFF)
if(NOT GOLDEN_WINDOWS_BASH STREQUAL "")
  get_filename_component(_golden_bash "${GOLDEN_WINDOWS_BASH}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${_golden_bash}" OR IS_DIRECTORY "${_golden_bash}")
    message(FATAL_ERROR "GOLDEN_WINDOWS_BASH: no such file: ${_golden_bash}")
  endif()
  # The suite starts `bash` by its name on the search path.
  get_filename_component(_golden_bash_name "${_golden_bash}" NAME)
  string(TOLOWER "${_golden_bash_name}" _golden_bash_name)
  if(NOT _golden_bash_name STREQUAL "bash.exe")
    message(FATAL_ERROR "GOLDEN_WINDOWS_BASH: ${_golden_bash} is not named bash.exe, so the suite would not find it")
  endif()
  get_filename_component(_golden_bash_dir "${_golden_bash}" DIRECTORY)
  string(REPLACE "/" "\\" _golden_bash_dir "${GOLDEN_WINE_ROOT_DRIVE}${_golden_bash_dir}")
  # Every target made from here on (tests, test discovery, build steps) takes this emulator.
  list(INSERT CMAKE_CROSSCOMPILING_EMULATOR 1 --search-path "${_golden_bash_dir}")
  set(GOLDEN_WINDOWS_BASH_FOUND ON)
  message(STATUS "Windows bash for the shell-form golden cases: ${_golden_bash}")
endif()
