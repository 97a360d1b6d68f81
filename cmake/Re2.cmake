# golden_runner::re2: the regular-expression engine. RE2 matches in time linear in the text and
# never recurses on it, so no pattern and no line can hang a run or overflow its stack.
#
# Natively it is the system's (Debian libre2-dev). A cross build for Windows compiles the same
# release from its Debian sources, which .ci/install-deps unpacks with their Unicode tables
# generated (GOLDEN_RE2_SOURCE_DIR), so that both platforms match alike.
if(TARGET golden_runner::re2)
  return()
endif()

add_library(golden_runner::re2 INTERFACE IMPORTED)
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(GOLDEN_RE2_SOURCE_DIR /usr/local/src/golden_zix/re2 CACHE PATH "RE2 sources for cross builds")
  set(re2_sources
      re2/bitstate.cc re2/compile.cc re2/dfa.cc re2/filtered_re2.cc re2/mimics_pcre.cc re2/nfa.cc
      re2/onepass.cc re2/parse.cc re2/perl_groups.cc re2/prefilter.cc re2/prefilter_tree.cc
      re2/prog.cc re2/re2.cc re2/regexp.cc re2/set.cc re2/simplify.cc re2/stringpiece.cc
      re2/tostring.cc re2/unicode_casefold.cc re2/unicode_groups.cc util/rune.cc util/strutil.cc)
  list(TRANSFORM re2_sources PREPEND "${GOLDEN_RE2_SOURCE_DIR}/")
  foreach(source IN LISTS re2_sources)
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "RE2 sources not found in ${GOLDEN_RE2_SOURCE_DIR} (missing ${source}); "
                          ".ci/install-deps unpacks them, or set GOLDEN_RE2_SOURCE_DIR")
    endif()
  endforeach()
  add_library(golden_re2_cross STATIC ${re2_sources})
  # Another project's code: built as its own release builds it, without this project's warnings.
  set_target_properties(golden_re2_cross PROPERTIES UNITY_BUILD OFF)
  target_compile_options(golden_re2_cross PRIVATE -w)
  target_include_directories(golden_re2_cross SYSTEM PUBLIC "${GOLDEN_RE2_SOURCE_DIR}")
  target_link_libraries(golden_runner::re2 INTERFACE golden_re2_cross)
else()
  find_path(GOLDEN_RE2_INCLUDE_DIR re2/re2.h)
  find_library(GOLDEN_RE2_LIBRARY re2)
  if(NOT GOLDEN_RE2_INCLUDE_DIR OR NOT GOLDEN_RE2_LIBRARY)
    message(FATAL_ERROR "RE2 not found: install Debian's libre2-dev")
  endif()
  target_include_directories(golden_runner::re2 SYSTEM INTERFACE "${GOLDEN_RE2_INCLUDE_DIR}")
  target_link_libraries(golden_runner::re2 INTERFACE "${GOLDEN_RE2_LIBRARY}")
endif()
