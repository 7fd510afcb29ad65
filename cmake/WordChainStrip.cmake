# word_chain_strip(OPTIONS): makes `cmake --install --strip` and cpack strip a program
# linked with OPTIONS (see WordChainLink.cmake), where the strip CMake found can't:
# they run it without looking at its status, and ship the program unstripped, still
# succeeding. CMake gives Clang llvm-strip, and llvm-strip 14 refuses a static
# executable linked by binutils 2.40 ("Link field value ... is not a symbol table";
# llvm-strip 19 strips it); a cross build with Clang may get the host's binutils
# strip, which can't read the target's programs. So a test program is linked as the
# program is, whatever decided the link; where CMAKE_STRIP refuses it, binutils' strip
# for the target is used instead, once it has stripped it; this sets CMAKE_STRIP in
# the caller's scope. Cached like the link choice; its line is printed every time.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainProbe.cmake)

function(word_chain_strip options)
  if(NOT CMAKE_STRIP)
    return()
  endif()
  word_chain_probe_key(key ${options} ${CMAKE_STRIP})
  if(NOT key STREQUAL "$CACHE{WORD_CHAIN_STRIP_KEY}")
    _word_chain_choose_strip()
    set(WORD_CHAIN_STRIP_KEY ${key} CACHE INTERNAL "Inputs of the strip choice")
    set(WORD_CHAIN_STRIP "${strip}" CACHE INTERNAL "Strip that works, where CMAKE_STRIP does not")
    set(WORD_CHAIN_STRIP_MESSAGE "${message}" CACHE INTERNAL "What configure says of the strip")
  endif()
  if("$CACHE{WORD_CHAIN_STRIP}" STREQUAL "")
    if(NOT "$CACHE{WORD_CHAIN_STRIP_MESSAGE}" STREQUAL "")
      message(WARNING "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
    endif()
  else()
    message(STATUS "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
    set(CMAKE_STRIP $CACHE{WORD_CHAIN_STRIP} PARENT_SCOPE)
  endif()
endfunction()

# Sets strip (empty where CMAKE_STRIP will do, or where nothing will) and message.
function(_word_chain_choose_strip)
  set(strip "" PARENT_SCOPE)
  set(message "" PARENT_SCOPE)
  # Whether it runs is the link's affair; a file to strip is enough.
  word_chain_probe(failed strip "${WORD_CHAIN_PROBE_SOURCE}" ${options})
  set(program ${WORD_CHAIN_PROBES}/strip)
  if(NOT EXISTS ${program})
    string(CONCAT message "word-chain: no test program of this link could be made (its "
      "output: ${program}.log), so whether ${CMAKE_STRIP} can strip it is unknown")
    set(message "${message}" PARENT_SCOPE)
    return()
  endif()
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
    string(CONCAT message "word-chain: ${CMAKE_STRIP} can't strip this program; "
      "stripping with ${WORD_CHAIN_BINUTILS_STRIP}")
  else()
    list(JOIN names ", " names)
    string(CONCAT message "word-chain: ${CMAKE_STRIP} can't strip this program, and no "
      "binutils strip that can was found (tried: ${names}): an install with --strip "
      "leaves it unstripped")
  endif()
  set(message "${message}" PARENT_SCOPE)
endfunction()
