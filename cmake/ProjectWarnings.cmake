# Warnings are errors for the project's own code; third-party code never sees these flags.
function(golden_project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
