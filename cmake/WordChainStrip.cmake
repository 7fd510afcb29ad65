# word_chain_strip(KIND): makes `cmake --install --strip` and cpack strip a program
# linked as KIND (see WordChainLink.cmake). Some llvm-strip versions (14 at least)
# refuse a static executable linked by GNU ld, and the install and cpack then ship it
# unstripped, still succeeding. Where CMAKE_STRIP refuses the test program of that
# link, binutils' strip for the target is used instead, once it has stripped it; this
# sets CMAKE_STRIP in the caller's scope. Cached like the link choice; its line is
# printed every time.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainProbe.cmake)

function(word_chain_strip kind)
  set(program ${WORD_CHAIN_PROBES}/${kind})
  if(NOT kind MATCHES "^static" OR NOT CMAKE_STRIP MATCHES "llvm-strip[^/]*$")
    return()
  endif()
  word_chain_probe_key(key ${kind} ${CMAKE_STRIP})
  if(NOT key STREQUAL "$CACHE{WORD_CHAIN_STRIP_KEY}")
    _word_chain_choose_strip()
    set(WORD_CHAIN_STRIP_KEY ${key} CACHE INTERNAL "Inputs of the strip choice")
    set(WORD_CHAIN_STRIP "${strip}" CACHE INTERNAL "Strip that works, where CMAKE_STRIP does not")
    set(WORD_CHAIN_STRIP_SAYS "${says}" CACHE INTERNAL "What configure says of the strip")
  endif()
  if("$CACHE{WORD_CHAIN_STRIP}" STREQUAL "")
    if(NOT "$CACHE{WORD_CHAIN_STRIP_SAYS}" STREQUAL "")
      message(WARNING "$CACHE{WORD_CHAIN_STRIP_SAYS}")
    endif()
  else()
    message(STATUS "$CACHE{WORD_CHAIN_STRIP_SAYS}")
    set(CMAKE_STRIP $CACHE{WORD_CHAIN_STRIP} PARENT_SCOPE)
  endif()
endfunction()

# Sets strip (empty where CMAKE_STRIP will do, or where nothing will) and says.
function(_word_chain_choose_strip)
  set(strip "" PARENT_SCOPE)
  set(says "" PARENT_SCOPE)
  set(test -o ${WORD_CHAIN_PROBES}/stripped ${program})
  execute_process(COMMAND ${CMAKE_STRIP} ${test} RESULT_VARIABLE status
    OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    return()
  endif()
  set(names "")
  foreach(triple IN ITEMS ${CMAKE_CXX_COMPILER_TARGET} ${CMAKE_LIBRARY_ARCHITECTURE})
    list(APPEND names ${triple}-strip)
  endforeach()
  if(NOT CMAKE_CROSSCOMPILING)
    list(APPEND names strip)
  endif()
  find_program(WORD_CHAIN_BINUTILS_STRIP NAMES ${names})
  set(status 1)
  if(WORD_CHAIN_BINUTILS_STRIP)
    execute_process(COMMAND ${WORD_CHAIN_BINUTILS_STRIP} ${test} RESULT_VARIABLE status
      OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(status EQUAL 0)
    set(strip ${WORD_CHAIN_BINUTILS_STRIP} PARENT_SCOPE)
    string(CONCAT says "word-chain: ${CMAKE_STRIP} can't strip this static executable; "
      "stripping with ${WORD_CHAIN_BINUTILS_STRIP}")
  else()
    list(JOIN names ", " names)
    string(CONCAT says "word-chain: ${CMAKE_STRIP} can't strip this static executable, and no "
      "binutils strip that can was found (tried: ${names}): an install with --strip "
      "leaves it unstripped")
  endif()
  set(says "${says}" PARENT_SCOPE)
endfunction()
