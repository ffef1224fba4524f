# Every target of ours builds warning-free with these.
function(vt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Boost.Beast's HTTP parser, inlined into a sanitized build, makes GCC 12
# report its own boost::optional content length as maybe used uninitialised
# (a false positive inside the library). Sources that instantiate the parser
# take this off, so -Werror keeps its meaning for the rest.
function(vt_beast_parser_sources)
  if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -Wno-maybe-uninitialized)
  endif()
endfunction()
