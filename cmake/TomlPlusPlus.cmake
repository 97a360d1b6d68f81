# golden_tomlplusplus: the TOML reader (toml++, header-only; Debian libtomlplusplus-dev). Only
# the runner's sources include it, never a public header, so the package needs it only to build.
# A cross build must not search the host's /usr/include, so it reads the headers from a folder
# of the build that holds nothing else.
if(TARGET golden_tomlplusplus)
  return()
endif()

find_path(GOLDEN_TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h NO_CMAKE_FIND_ROOT_PATH
          PATHS /usr/include /usr/local/include)
if(NOT GOLDEN_TOMLPLUSPLUS_INCLUDE_DIR)
  message(FATAL_ERROR "toml++ not found: install Debian's libtomlplusplus-dev")
endif()
set(tomlplusplus_include "${GOLDEN_TOMLPLUSPLUS_INCLUDE_DIR}")
if(CMAKE_CROSSCOMPILING)
  set(tomlplusplus_include "${PROJECT_BINARY_DIR}/tomlplusplus_include")
  file(COPY "${GOLDEN_TOMLPLUSPLUS_INCLUDE_DIR}/toml++" DESTINATION "${tomlplusplus_include}")
endif()
add_library(golden_tomlplusplus INTERFACE)
target_include_directories(golden_tomlplusplus SYSTEM INTERFACE "$<BUILD_INTERFACE:${tomlplusplus_include}>")
# Header-only: nothing to link, on either platform.
target_compile_definitions(golden_tomlplusplus INTERFACE TOML_HEADER_ONLY=1)
