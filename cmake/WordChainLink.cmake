# word_chain_link(OPTIONS KIND REASON): how to link word-chain with this toolchain and
# these flags. OPTIONS gets the link options to add, KIND one of dynamic (the
# compiler's default, PIE or not), dynamic-pie (asked for), static and static-pie,
# and REASON the sentence configure prints. The answer is cached and found anew only
# when the compiler, a flag of any configuration or WORD_CHAIN_STATIC changes.
#
# A multi-config folder gets one link for all its configurations: a request or a
# sanitizer in the flags of any of them counts, and the test programs are built in
# CMAKE_TRY_COMPILE_CONFIGURATION, its default configuration unless set (see
# WordChainProbe.cmake). Each link chosen here, not asked for, is that of a test
# program that linked and, where it can run here, ran and printed.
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
  endif()
  set(${options_var} "$CACHE{WORD_CHAIN_LINK_OPTIONS}" PARENT_SCOPE)
  set(${kind_var} $CACHE{WORD_CHAIN_LINK_KIND} PARENT_SCOPE)
  set(${reason_var} "$CACHE{WORD_CHAIN_LINK_REASON}" PARENT_SCOPE)
endfunction()

# _word_chain_linked(KIND OPTIONS REASON): keeps the choice made.
function(_word_chain_linked kind options reason)
  set(WORD_CHAIN_LINK_KIND ${kind} CACHE INTERNAL "Kind of link chosen")
  set(WORD_CHAIN_LINK_OPTIONS "${options}" CACHE INTERNAL "Link options chosen")
  set(WORD_CHAIN_LINK_REASON "${reason}" CACHE INTERNAL "Why that link")
endfunction()

# Each decision keeps its choice and returns; the first that applies decides.
function(_word_chain_choose_link)
  word_chain_build_flags(flags)

  set(options "")
  unset(WORD_CHAIN_HAVE_GC_SECTIONS CACHE)
  check_linker_flag(CXX -Wl,--gc-sections WORD_CHAIN_HAVE_GC_SECTIONS)
  if(WORD_CHAIN_HAVE_GC_SECTIONS)
    # Unused sections dropped: the program's own, and in a static link most of the
    # C++ runtime, which shrinks the file and what is mapped.
    list(APPEND options -Wl,--gc-sections)
  endif()

  # What the flags already ask for: a static executable, PIE or not, or a dynamic PIE
  # (distributions' LDFLAGS may carry -pie).
  if("-static-pie" IN_LIST flags)
    string(CONCAT reason "-static-pie in the linker flags asks for a static "
      "position-independent executable; linking so")
    _word_chain_linked(static-pie "${options}" "${reason}")
    return()
  endif()
  if("-static" IN_LIST flags)
    string(CONCAT reason "-static in the linker flags asks for a static executable; "
      "linking so")
    _word_chain_linked(static "${options}" "${reason}")
    return()
  endif()
  if(NOT WORD_CHAIN_STATIC)
    _word_chain_linked(dynamic "${options}" "linking dynamically: WORD_CHAIN_STATIC is OFF")
    return()
  endif()
  if(flags MATCHES "(^|;)-fsanitize=")
    _word_chain_linked(dynamic "${options}"
      "sanitizers don't support -static; linking dynamically")
    return()
  endif()
  if(flags MATCHES "(^|;)(-pie|-Wl,([^;]*,)?--?pie)(,[^;]*)?(;|$)")
    string(CONCAT reason "-pie in the linker flags asks for a position-independent "
      "executable; linking dynamically")
    _word_chain_linked(dynamic-pie "${options}" "${reason}")
    return()
  endif()

  word_chain_probe(failed static "${WORD_CHAIN_PROBE_SOURCE}" ${options} -static)
  set(log ${WORD_CHAIN_PROBES}/static.log)
  file(READ ${log} output)
  if(failed STREQUAL "failed to link"
      AND output MATCHES "cannot find -l|unable to find library -l")
    _word_chain_linked(dynamic "${options}"
      "no static C/C++ libraries found; linking dynamically")
    return()
  endif()
  if(failed)
    string(CONCAT reason "the static test program ${failed} (its output: ${log}); "
      "linking dynamically")
    _word_chain_linked(dynamic "${options}" "${reason}")
    return()
  endif()
  set(static ${options} -static)
  if(flags MATCHES "(^|;)(-no-pie|-Wl,([^;]*,)?--?no-pie)(,[^;]*)?(;|$)")
    string(CONCAT reason "-no-pie in the linker flags asks for an executable that is "
      "not position-independent; linking with -static")
    _word_chain_linked(static "${static}" "${reason}")
    return()
  endif()

  # The unwinder the static link takes, as the compiler finds it for this build.
  word_chain_compiler(compiler)
  execute_process(COMMAND ${compiler} -print-file-name=libgcc_eh.a
    OUTPUT_VARIABLE unwinder OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(unknown "linking with -static: the toolchain's unwinder could not be examined")
  if(NOT IS_ABSOLUTE "${unwinder}" OR NOT EXISTS "${unwinder}")
    list(JOIN compiler " " compiler)
    _word_chain_linked(static "${static}" "${unknown} (${compiler} finds no libgcc_eh.a)")
    return()
  endif()
  file(STRINGS ${unwinder} eager REGEX "registered_frames" LIMIT_COUNT 1)
  file(STRINGS ${unwinder} lazy REGEX "unseen_objects" LIMIT_COUNT 1)
  if(lazy AND NOT eager)
    string(CONCAT reason "linking with -static: this toolchain's unwinder reads the "
      "unwind tables only when it needs them")
    _word_chain_linked(static "${static}" "${reason}")
    return()
  endif()
  if(NOT eager)
    string(CONCAT reason "${unknown} (${unwinder} names neither registered_frames nor "
      "unseen_objects)")
    _word_chain_linked(static "${static}" "${reason}")
    return()
  endif()

  set(pie -static-pie)
  unset(WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS CACHE)
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS)
  if(WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS)
    list(APPEND pie -Wl,-z,pack-relative-relocs)
  endif()
  list(JOIN pie " " pie_text)
  set(tables "this toolchain's -static start-up reads all the unwind tables")
  word_chain_probe(failed static-pie "${WORD_CHAIN_PROBE_SOURCE}" ${options} ${pie})
  if(failed)
    string(CONCAT reason "${tables}, but a static PIE (${pie_text}) ${failed} (its "
      "output: ${WORD_CHAIN_PROBES}/static-pie.log); linking with -static")
    _word_chain_linked(static "${static}" "${reason}")
    return()
  endif()
  set(static_pie ${options} ${pie})
  _word_chain_linked(static-pie "${static_pie}"
    "${tables}; linking a static PIE (${pie_text}), which does not")
endfunction()
