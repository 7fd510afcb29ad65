# word_chain_choose_strip(DIR PROGRAM...): makes `cmake --install --strip` and cpack
# strip programs linked as the test programs PROGRAM... (paths relative to the folder
# DIR, where it writes its scratch copy) are (see WordChainLink.cmake), where
# the strip CMake found can't: they run it without looking at its status, and ship
# the program unstripped, still succeeding. CMake gives Clang llvm-strip, and
# llvm-strip 14 refuses a static executable linked by binutils 2.40 ("Link field value
# ... is not a symbol table"; llvm-strip 19 strips it); a cross build with Clang may
# get the host's binutils strip, which can't read the target's programs. Where
# CMAKE_STRIP refuses one of them, binutils' strip for the target is used instead,
# once it has stripped them all. Keeps, in the cache, WORD_CHAIN_STRIP (that strip,
# or empty where CMAKE_STRIP will do, or where nothing will) and
# WORD_CHAIN_STRIP_MESSAGE (what configure says of it, empty where CMAKE_STRIP will
# do).

include_guard(GLOBAL)

# _word_chain_strips(VAR STRIP DIR PROGRAM...): VAR is true where STRIP strips every
# PROGRAM.
function(_word_chain_strips var strip dir)
  foreach(program IN LISTS ARGN)
    execute_process(COMMAND "${strip}" -o "${dir}/stripped" "${dir}/${program}"
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(${var} OFF PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${var} ON PARENT_SCOPE)
endfunction()

function(word_chain_choose_strip dir)
  set(strip "")
  set(message "")
  if(CMAKE_STRIP)
    _word_chain_strips(strips "${CMAKE_STRIP}" "${dir}" ${ARGN})
  endif()
  if(CMAKE_STRIP AND NOT strips)
    set(names "")
    foreach(triple IN ITEMS CMAKE_CXX_COMPILER_TARGET CMAKE_LIBRARY_ARCHITECTURE)
      if(${triple})
        list(APPEND names ${${triple}}-strip)
      endif()
    endforeach()
    if(NOT CMAKE_CROSSCOMPILING)
      list(APPEND names strip)
    endif()
    find_program(WORD_CHAIN_BINUTILS_STRIP NAMES ${names})
    if(WORD_CHAIN_BINUTILS_STRIP)
      _word_chain_strips(strips "${WORD_CHAIN_BINUTILS_STRIP}" "${dir}" ${ARGN})
    endif()
    if(strips)
      set(strip ${WORD_CHAIN_BINUTILS_STRIP})
      string(CONCAT message "word-chain: strip: ${CMAKE_STRIP} can't strip this program; "
        "stripping with ${WORD_CHAIN_BINUTILS_STRIP}")
    else()
      list(JOIN names ", " names)
      string(CONCAT message "word-chain: strip: ${CMAKE_STRIP} can't strip this program, "
        "and no binutils strip that can was found (tried: ${names}): an install with "
        "--strip leaves it unstripped")
    endif()
  endif()
  file(REMOVE "${dir}/stripped")
  set(WORD_CHAIN_STRIP "${strip}" CACHE INTERNAL "Strip that works, where CMAKE_STRIP does not")
  set(WORD_CHAIN_STRIP_MESSAGE "${message}" CACHE INTERNAL "What configure says of the strip")
endfunction()
