# word_chain_link(OPTIONS KIND REASON): how to link word-chain with this toolchain and
# these flags. OPTIONS gets the link options to add, KIND one of dynamic (the
# compiler's default, PIE or not), dynamic-pie (asked for), static and static-pie,
# and REASON the sentence configure prints. The answer is cached and found anew only
# when the compiler, a flag of any configuration or WORD_CHAIN_STATIC changes. A static kind leaves a test program linked that way
# in ${WORD_CHAIN_PROBES}/KIND.
#
# Start-up is nearly all of this program's cost, and most of that is the dynamic
# loader relocating the C++ runtime; a static link removes it. With the unwinder of
# GCC 13 and later, though, a -static link (crtbeginT.o) registers the unwind tables
# at start-up, and registering reads every entry, into a b-tree named
# registered_frames: several times the rest of start-up. GCC 12's unwinder only notes
# the tables then, in unseen_objects. A static PIE registers nothing (the unwinder
# finds the tables through the program headers), and packed relative relocations
# keep its own start-up small. Which unwinder it is, the toolchain's own static
# library says; a program linked with the build's flags would not (-s strips the
# names, and a Debug build's debug information holds the build's path).

include_guard(GLOBAL)
include(CheckLinkerFlag)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainProbe.cmake)

option(WORD_CHAIN_STATIC "Link statically where the toolchain can" ON)

function(word_chain_link options_var kind_var reason_var)
  word_chain_probe_key(key ${WORD_CHAIN_STATIC})
  if(NOT key STREQUAL "$CACHE{WORD_CHAIN_LINK_KEY}")
    _word_chain_choose_link()
    set(WORD_CHAIN_LINK_KEY ${key} CACHE INTERNAL "Inputs of the link choice")
    set(WORD_CHAIN_LINK_OPTIONS "${options}" CACHE INTERNAL "Link options chosen")
    set(WORD_CHAIN_LINK_KIND ${kind} CACHE INTERNAL "Kind of link chosen")
    set(WORD_CHAIN_LINK_REASON "${reason}" CACHE INTERNAL "Why that link")
  endif()
  set(${options_var} "$CACHE{WORD_CHAIN_LINK_OPTIONS}" PARENT_SCOPE)
  set(${kind_var} $CACHE{WORD_CHAIN_LINK_KIND} PARENT_SCOPE)
  set(${reason_var} "$CACHE{WORD_CHAIN_LINK_REASON}" PARENT_SCOPE)
endfunction()

# _word_chain_decide(KIND EXTRA REASON...): ends _word_chain_choose_link with KIND,
# the options chosen so far and the list EXTRA, and the parts of REASON joined (a
# semicolon in them is written \;).
macro(_word_chain_decide kind extra)
  string(CONCAT reason ${ARGN})
  set(kind ${kind} PARENT_SCOPE)
  set(reason "${reason}" PARENT_SCOPE)
  set(options ${options} ${extra} PARENT_SCOPE)
  return()
endmacro()

function(_word_chain_choose_link)
  set(source [[
#include <iostream>
int main() { std::cout << "x" << std::endl; }
]])
  word_chain_build_flags(flags)

  set(options "")
  unset(WORD_CHAIN_HAVE_GC_SECTIONS CACHE)
  check_linker_flag(CXX -Wl,--gc-sections WORD_CHAIN_HAVE_GC_SECTIONS)
  if(WORD_CHAIN_HAVE_GC_SECTIONS)
    # Most of a static C++ runtime goes unused; dropping it shrinks the file and what
    # is mapped.
    list(APPEND options -Wl,--gc-sections)
  endif()

  # What the flags already ask for: a position-independent executable, dynamic
  # (distributions' LDFLAGS carry -pie) or static.
  if("-static-pie" IN_LIST flags)
    # Linked only for the strip check, which needs a program of the chosen kind.
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    word_chain_probe(linked static-pie "${source}" ${options})
    _word_chain_decide(static-pie "" "-static-pie in the linker flags asks for a static "
      "position-independent executable\; linking so")
  endif()
  if("-static" IN_LIST flags)
    _word_chain_decide(static "" "-static in the linker flags asks for a static "
      "executable\; linking so")
  endif()
  if(NOT WORD_CHAIN_STATIC)
    _word_chain_decide(dynamic "" "linking dynamically: WORD_CHAIN_STATIC is OFF")
  endif()
  if(flags MATCHES "(^|;)-fsanitize=")
    _word_chain_decide(dynamic "" "sanitizers don't support -static\; "
      "linking dynamically")
  endif()
  if(flags MATCHES "(^|;)(-pie|-Wl,([^;]*,)?--?pie)(,[^;]*)?(;|$)")
    _word_chain_decide(dynamic-pie "" "-pie in the linker flags asks for a "
      "position-independent executable\; linking dynamically")
  endif()

  word_chain_probe(linked static "${source}" ${options} -static)
  file(READ ${WORD_CHAIN_PROBES}/static.log log)
  if(NOT linked AND log MATCHES "cannot find -l|unable to find library -l")
    _word_chain_decide(dynamic "" "no static C/C++ libraries found\; linking dynamically")
  endif()
  if(NOT linked)
    _word_chain_decide(dynamic "" "the static test link failed (its output: "
      "${WORD_CHAIN_PROBES}/static.log)\; linking dynamically")
  endif()

  # The unwinder the static link takes, as the compiler finds it for this target.
  set(target "")
  if(CMAKE_CXX_COMPILER_TARGET)
    set(target ${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET})
  endif()
  if(CMAKE_SYSROOT)
    list(APPEND target ${CMAKE_CXX_COMPILE_OPTIONS_SYSROOT}${CMAKE_SYSROOT})
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target} ${flags}
    -print-file-name=libgcc_eh.a
    OUTPUT_VARIABLE unwinder OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT IS_ABSOLUTE "${unwinder}" OR NOT EXISTS "${unwinder}")
    _word_chain_decide(static -static "linking with -static: the toolchain's unwinder "
      "could not be examined (${CMAKE_CXX_COMPILER} finds no libgcc_eh.a)")
  endif()
  file(STRINGS ${unwinder} eager REGEX "registered_frames" LIMIT_COUNT 1)
  file(STRINGS ${unwinder} lazy REGEX "unseen_objects" LIMIT_COUNT 1)
  if(lazy AND NOT eager)
    _word_chain_decide(static -static "linking with -static: this toolchain's unwinder "
      "reads the unwind tables only when it needs them")
  endif()
  if(NOT eager)
    _word_chain_decide(static -static "linking with -static: the toolchain's unwinder "
      "could not be examined (${unwinder} names neither registered_frames nor "
      "unseen_objects)")
  endif()

  set(pie -static-pie)
  unset(WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS CACHE)
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS)
  if(WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS)
    list(APPEND pie -Wl,-z,pack-relative-relocs)
  endif()
  list(JOIN pie " " pie_text)
  word_chain_probe(linked static-pie "${source}" ${options} ${pie})
  # A static PIE starts itself up: where it can run here, it must.
  if(linked AND NOT CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${WORD_CHAIN_PROBES}/static-pie RESULT_VARIABLE status
      OUTPUT_VARIABLE out ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT out STREQUAL "x\n")
      set(linked OFF)
    endif()
  endif()
  if(NOT linked)
    _word_chain_decide(static -static "this toolchain's -static start-up reads all "
      "the unwind tables, but a static PIE (${pie_text}) failed (its output: "
      "${WORD_CHAIN_PROBES}/static-pie.log)\; linking with -static")
  endif()
  _word_chain_decide(static-pie "${pie}" "this toolchain's -static start-up reads all "
    "the unwind tables\; linking a static PIE (${pie_text}), which does not")
endfunction()
