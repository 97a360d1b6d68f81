# Cross-compiles for 64-bit Windows with mingw-w64 (the posix thread model, for std::thread) and
# runs the results under Wine: cmake --preset windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without the MinGW runtime DLLs next to each program, only static programs start.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Every cross-built program (tests, test discovery, build steps) runs under Wine in a prefix of
# this build tree, with a server that outlives the single program.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-emulator;${CMAKE_BINARY_DIR}/wine-prefix")
