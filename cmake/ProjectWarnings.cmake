# golden_project_warnings(<target>)
#
# Warnings for this project's own code, errors unless GOLDEN_WERROR is off (packagers building
# with another compiler turn it off). Other projects' code never sees these flags.
function(golden_project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(GOLDEN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
