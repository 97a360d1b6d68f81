# golden_precompile_headers(<target> [<header>...])
#
# With Clang, compiles the standard headers that nearly every file of the target includes, and
# the extra headers given (GoogleTest for test programs), once for the target instead of once
# per file: most of a file's compile time here is spent in them. Not with GCC 12, which reports
# warnings inside the standard library's headers once they come precompiled (false positives
# of -Warray-bounds and -Wstringop-overflow on std::string) and so breaks -Werror.
# GOLDEN_PRECOMPILE_HEADERS=OFF compiles each file on its own, which shows a missing include.
option(GOLDEN_PRECOMPILE_HEADERS "Precompile the headers that most files include (Clang)" ON)

set(golden_common_headers
  <algorithm> <chrono> <cstddef> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <string> <string_view> <utility> <variant> <vector>)

function(golden_precompile_headers target)
  if(GOLDEN_PRECOMPILE_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${golden_common_headers} ${ARGN})
  endif()
endfunction()
