# golden_public_headers(<out-var> <source-dir> <header>...)
#
# The headers a suite reaches from <header>... (paths relative to <source-dir>): each one and,
# transitively, every header it includes with #include "...". Angle-bracket includes are the
# system's or another package's. Installing runs this, so the installed set is always what the
# includes reach at that moment, never a list kept by hand.
function(golden_public_headers out_var source_dir)
  set(found "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    if(NOT EXISTS "${source_dir}/${header}")
      message(FATAL_ERROR "${header} is included by a public header but is not in ${source_dir}")
    endif()
    list(APPEND found "${header}")
    file(STRINGS "${source_dir}/${header}" include_lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS include_lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      list(APPEND pending "${included}")
    endforeach()
  endwhile()
  list(SORT found)
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()
