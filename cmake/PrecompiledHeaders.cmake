# golden_precompile_headers(<target> [<header>...])
#
# Compiles the standard headers that nearly every file of the target includes, and the extra
# headers given (GoogleTest for test programs), once for the target instead of once per file:
# most of a file's compile time here is spent in them. GOLDEN_PRECOMPILE_HEADERS=OFF compiles
# each file on its own, which shows a missing include.
option(GOLDEN_PRECOMPILE_HEADERS "Precompile the headers that most files include" ON)

set(golden_common_headers
  <algorithm> <chrono> <cstddef> <cstdint> <functional> <map> <memory> <mutex> <optional>
  <string> <string_view> <utility> <variant> <vector>)

function(golden_precompile_headers target)
  if(GOLDEN_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${golden_common_headers} ${ARGN})
  endif()
endfunction()
