# golden_test_code(<target>)
#
# The tests' own code (test programs and their support library) is compiled without optimisation
# and with line tables only (enough for a backtrace's file and line) unless GOLDEN_OPTIMIZE_TESTS
# is on: that more than halves its compile time, the larger part of a whole build, while the code
# under test (the runner, the suites, the tools) keeps the build type's.
# CI's Release stage turns it on, so optimised test code still builds warning-free.
option(GOLDEN_OPTIMIZE_TESTS "Compile the tests' own code with the build type's optimisation" OFF)

function(golden_test_code target)
  if(NOT GOLDEN_OPTIMIZE_TESTS)
    target_compile_options(${target} PRIVATE
      "$<$<NOT:$<CONFIG:Debug>>:$<IF:$<CXX_COMPILER_ID:MSVC>,/Od,-O0;-g1>>")
  endif()
endfunction()
