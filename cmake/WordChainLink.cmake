# word_chain_link(CONFIG): how to link word-chain in the configuration CONFIG, with
# this toolchain and CONFIG's flags. Keeps, in the cache, WORD_CHAIN_LINK_KIND_<CONFIG>
# (dynamic, dynamic-pie, static or static-pie, as the headers of the link's test
# program show), WORD_CHAIN_LINK_OPTIONS_<CONFIG> (the link options to add),
# WORD_CHAIN_LINK_PIE_<CONFIG> (whether to compile position-independent),
# WORD_CHAIN_LINK_REASON_<CONFIG> (why) and WORD_CHAIN_LINK_PROGRAM_<CONFIG> (the test
# program). Every link is that of a test program built with CONFIG's flags that
# linked and, where it can run here, ran and printed; a link chosen here, not asked
# for, is dropped where its program fails.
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

# The requests for a kind of link the flags can make, read in order as the compiler
# reads them: each row is the request, what it asks for, and the spellings of one
# argument that make it; -REQUEST links so. GCC takes the last of -static-pie, -pie
# and -no-pie, and Clang -static-pie wherever it stands; short of a static PIE,
# -static anywhere asks for a static executable, and then the last of -pie and
# -no-pie decides. (GCC's --no-pie is -fno-pie, a compile option, and the linker's
# -static is -Bstatic, which asks for no static executable.)
set(WORD_CHAIN_LINK_REQUESTS
  static-pie "a static position-independent executable" "--?static-pie"
  static "a static executable" "--?static"
  pie "a position-independent executable" "--?pie|-Wl,(.*,)?--?pie(,.*)?"
  no-pie "an executable that is not position-independent" "-no-pie|-Wl,(.*,)?--?no-pie(,.*)?")

# _word_chain_request(FLAGS...): sets request (empty where the flags make none), asks
# (what it asks for) and spelling (the argument that made it).
function(_word_chain_request)
  set(static "")
  set(pie "")
  set(clang_static_pie "")
  list(LENGTH WORD_CHAIN_LINK_REQUESTS rows)
  math(EXPR last "${rows} - 1")
  foreach(flag IN LISTS ARGN)
    foreach(row RANGE 0 ${last} 3)
      math(EXPR at "${row} + 2")
      list(GET WORD_CHAIN_LINK_REQUESTS ${row} name)
      list(GET WORD_CHAIN_LINK_REQUESTS ${at} spellings)
      if(NOT flag MATCHES "^(${spellings})$")
        continue()
      endif()
      math(EXPR at "${row} + 1")
      list(GET WORD_CHAIN_LINK_REQUESTS ${at} asks)
      set(found ${name} "${asks}" ${flag})
      if(name STREQUAL "static")
        set(static ${found})
      else()
        set(pie ${found})
      endif()
      if(name STREQUAL "static-pie" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(clang_static_pie ${found})
      endif()
    endforeach()
  endforeach()
  if(clang_static_pie)
    set(pie ${clang_static_pie})
  endif()
  set(taken ${pie})
  if(static AND NOT pie MATCHES "^static-pie;")
    set(taken ${static})
  endif()
  set(request "")
  set(asks "")
  set(spelling "")
  if(taken)
    list(GET taken 0 request)
    list(GET taken 1 asks)
    list(GET taken 2 spelling)
  endif()
  foreach(var request asks spelling)
    set(${var} "${${var}}" PARENT_SCOPE)
  endforeach()
endfunction()

# _word_chain_linked(PREFIX OPTIONS PIE REASON): keeps, for config, the link whose test
# program's results are PREFIX_*. A link asked for or taken as the compiler gives it
# must at least link and be able to start; one that fails when run is named so.
function(_word_chain_linked prefix options pie reason)
  set(log "${${prefix}_PROGRAM}.log")
  if(NOT ${prefix}_KIND)
    message(FATAL_ERROR "word-chain: link of ${config}: a test program linked so "
      "(${reason}) ${${prefix}_FAILURE} (its output: ${log})")
  endif()
  if(${prefix}_FAILURE)
    string(APPEND reason " (its test program ${${prefix}_FAILURE}; its output: ${log})")
  endif()
  string(TOUPPER "${config}" upper)
  set(WORD_CHAIN_LINK_KIND_${upper} ${${prefix}_KIND} CACHE INTERNAL "Kind of link")
  set(WORD_CHAIN_LINK_OPTIONS_${upper} "${options}" CACHE INTERNAL "Link options")
  set(WORD_CHAIN_LINK_PIE_${upper} ${pie} CACHE INTERNAL "Compiled position-independent")
  set(WORD_CHAIN_LINK_REASON_${upper} "${reason}" CACHE INTERNAL "Why that link")
  set(WORD_CHAIN_LINK_PROGRAM_${upper} ${${prefix}_PROGRAM} CACHE INTERNAL "Its test program")
endfunction()

# _word_chain_take(NAME OPTIONS PIE REASON): builds a test program linked with OPTIONS
# and keeps that link.
function(_word_chain_take name options pie reason)
  word_chain_probe(taken ${config}-${name} "${config}" ${pie} "${WORD_CHAIN_PROBE_SOURCE}"
    ${options})
  _word_chain_linked(taken "${options}" ${pie} "${reason}")
endfunction()

# Each decision keeps its choice and returns; the first that applies decides.
function(word_chain_link config)
  word_chain_build_flags(flags "${config}")
  word_chain_try_configuration(${config})

  set(options "")
  unset(WORD_CHAIN_HAVE_GC_SECTIONS CACHE)
  check_linker_flag(CXX -Wl,--gc-sections WORD_CHAIN_HAVE_GC_SECTIONS)
  if(WORD_CHAIN_HAVE_GC_SECTIONS)
    # Unused sections dropped: the program's own, and in a static link most of the
    # C++ runtime, which shrinks the file and what is mapped.
    list(APPEND options -Wl,--gc-sections)
  endif()

  # What the flags ask for (distributions' LDFLAGS may carry -pie) is taken as asked.
  _word_chain_request(${flags})
  set(asked "the flags ask for ${asks} (${spelling})")
  set(pie OFF)
  if(request MATCHES "pie" AND NOT request STREQUAL "no-pie")
    set(pie ON)
  endif()
  if(request MATCHES "^static")
    _word_chain_take(${request} "${options};-${request}" ${pie} "${asked}")
    return()
  endif()
  if(NOT WORD_CHAIN_STATIC)
    _word_chain_take(dynamic "${options}" OFF "WORD_CHAIN_STATIC is OFF")
    return()
  endif()
  if(flags MATCHES "(^|;)-fsanitize=")
    _word_chain_take(dynamic "${options}" OFF
      "sanitizers don't support -static")
    return()
  endif()
  if(request STREQUAL "pie")
    _word_chain_take(pie "${options};-pie" ON "${asked}")
    return()
  endif()

  set(static ${options} -static)
  word_chain_probe(static ${config}-static "${config}" OFF "${WORD_CHAIN_PROBE_SOURCE}"
    ${static})
  if(static_FAILURE)
    file(READ ${static_PROGRAM}.log output)
    if(static_FAILURE STREQUAL "failed to link"
        AND output MATCHES "cannot find -l|unable to find library -l")
      set(reason "no static C/C++ libraries found")
    else()
      string(CONCAT reason "a -static test program ${static_FAILURE} (its output: "
        "${static_PROGRAM}.log)")
    endif()
    _word_chain_take(dynamic "${options}" OFF "${reason}")
    return()
  endif()
  if(request STREQUAL "no-pie")
    _word_chain_linked(static "${static}" OFF "${asked}")
    return()
  endif()

  # The unwinder the static link takes, as the compiler finds it for this build.
  word_chain_compiler(compiler "${config}")
  execute_process(COMMAND ${compiler} -print-file-name=libgcc_eh.a
    OUTPUT_VARIABLE unwinder OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(unknown "the toolchain's unwinder could not be examined")
  if(NOT IS_ABSOLUTE "${unwinder}" OR NOT EXISTS "${unwinder}")
    list(JOIN compiler " " compiler)
    _word_chain_linked(static "${static}" OFF
      "${unknown} (${compiler} finds no libgcc_eh.a)")
    return()
  endif()
  file(STRINGS ${unwinder} eager REGEX "registered_frames" LIMIT_COUNT 1)
  file(STRINGS ${unwinder} lazy REGEX "unseen_objects" LIMIT_COUNT 1)
  if(lazy AND NOT eager)
    _word_chain_linked(static "${static}" OFF
      "this toolchain's unwinder reads the unwind tables only when it needs them")
    return()
  endif()
  if(NOT eager)
    string(CONCAT reason "${unknown} (${unwinder} names neither registered_frames nor "
      "unseen_objects)")
    _word_chain_linked(static "${static}" OFF "${reason}")
    return()
  endif()

  set(pie_options -static-pie)
  unset(WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS CACHE)
  check_linker_flag(CXX -Wl,-z,pack-relative-relocs WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS)
  if(WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS)
    list(APPEND pie_options -Wl,-z,pack-relative-relocs)
  endif()
  set(static_pie ${options} ${pie_options})
  list(JOIN pie_options " " pie_text)
  set(tables "this toolchain's -static start-up reads all the unwind tables")
  word_chain_probe(pie ${config}-static-pie "${config}" ON "${WORD_CHAIN_PROBE_SOURCE}"
    ${static_pie})
  if(pie_FAILURE)
    string(CONCAT reason "${tables}, but a static PIE (${pie_text}) ${pie_FAILURE} (its "
      "output: ${pie_PROGRAM}.log)")
    _word_chain_linked(static "${static}" OFF "${reason}")
    return()
  endif()
  _word_chain_linked(pie "${static_pie}" ON
    "${tables}, and a static PIE (${pie_text}) does not")
endfunction()
