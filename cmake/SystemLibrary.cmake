# golden_system_library(<imported target> <header> <library> <Debian package>)
# Points an imported interface target at a library of the system, found by one of its headers
# and its name; configuring stops, naming the Debian package, when either is missing.
function(golden_system_library target header library package)
  string(MAKE_C_IDENTIFIER "${library}" id)
  string(TOUPPER "${id}" id)
  find_path(GOLDEN_${id}_INCLUDE_DIR ${header})
  find_library(GOLDEN_${id}_LIBRARY ${library})
  if(NOT GOLDEN_${id}_INCLUDE_DIR OR NOT GOLDEN_${id}_LIBRARY)
    message(FATAL_ERROR "${library} not found: install Debian's ${package}")
  endif()
  target_include_directories(${target} SYSTEM INTERFACE "${GOLDEN_${id}_INCLUDE_DIR}")
  target_link_libraries(${target} INTERFACE "${GOLDEN_${id}_LIBRARY}")
endfunction()
