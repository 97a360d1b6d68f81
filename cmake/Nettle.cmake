# golden_runner::nettle: the SHA-256 of the platform layer on POSIX, from Debian's nettle-dev.
# (Windows takes it from the system's BCrypt and needs nothing here.)
if(TARGET golden_runner::nettle)
  return()
endif()

add_library(golden_runner::nettle INTERFACE IMPORTED)
if(NOT WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/SystemLibrary.cmake")
  golden_system_library(golden_runner::nettle nettle/sha2.h nettle nettle-dev)
endif()
