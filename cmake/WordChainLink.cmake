# word_chain_link(PREFIX CONFIG): how to link word-chain in the configuration CONFIG,
# with this toolchain and what CONFIG's link gets besides word-chain's own options.
# Sets, in the caller's scope, PREFIX_<FIELD> for each field of
# WORD_CHAIN_LINK_FIELDS: KIND (dynamic, dynamic-pie, static or static-pie, as the
# headers of the link's test program show), OPTIONS (the link options to add), PIE
# (whether to compile position-independent), REASON (why) and PROGRAM (the test
# program). Every link is that of a test program built as CONFIG's programs are that
# linked, came out the kind it was linked to be and, where it can run here, ran and
# printed; a link chosen here, not asked for, is dropped where its program fails.
#
# Start-up is nearly all of this program's cost, and most of that is the dynamic
# loader relocating the C++ runtime; a static link removes it. With the unwinder of
# GCC 13 and later, though, a -static link (crtbeginT.o) registers the unwind tables
# at start-up, and registering reads every entry, into a b-tree named
# registered_frames: several times the rest of start-up. GCC 12's unwinder only notes
# the tables then, in unseen_objects, and LLVM's (libunwind) registers nothing: both
# read the tables only when an exception needs them. A static PIE registers nothing
# (the unwinder finds the tables through the program headers), and packed relative
# relocations keep its own start-up small, but not as small as -static's. Which
# unwinder the static link takes, its linker says (--trace-symbol), and what that
# library is, its own symbols say; a program linked with the build's flags would not
# (-s strips the names).

include_guard(GLOBAL)
include(CheckLinkerFlag)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainProbe.cmake)

option(WORD_CHAIN_STATIC "Link statically where the toolchain can" ON)

set(WORD_CHAIN_LINK_FIELDS KIND OPTIONS PIE REASON PROGRAM)

# word_chain_link_flags(VAR CONFIG): the arguments CONFIG's link gets besides
# word-chain's own, in the order the compiler reads them: the compile flags, the
# linker flags, the common ones before CONFIG's, the directory's link options (of a
# parent project, say), what CMake adds for POSITION_INDEPENDENT_CODE (where
# check_pie_supported() found the linker takes it), and CMAKE_CXX_STANDARD_LIBRARIES.
# Sets VAR_POLICY to what POSITION_INDEPENDENT_CODE adds.
function(word_chain_link_flags var config)
  string(TOUPPER "${config}" upper)
  set(flags "")
  foreach(name IN ITEMS CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_${upper} CMAKE_EXE_LINKER_FLAGS
      CMAKE_EXE_LINKER_FLAGS_${upper})
    if(DEFINED ${name})
      separate_arguments(words UNIX_COMMAND "${${name}}")
      list(APPEND flags ${words})
    endif()
  endforeach()
  # SHELL: as CMake expands it, and LINKER: as what it means, arguments for the
  # linker (whether the compiler is given them as -Wl, or -Xlinker); generator
  # expressions are left as they stand, for the test programs and the check after
  # the link to judge.
  get_directory_property(options LINK_OPTIONS)
  foreach(option IN LISTS options)
    if(option MATCHES "^SHELL:(.*)")
      separate_arguments(words UNIX_COMMAND "${CMAKE_MATCH_1}")
      list(APPEND flags ${words})
    elseif(option MATCHES "^LINKER:(.*)")
      list(APPEND flags "-Wl,${CMAKE_MATCH_1}")
    else()
      list(APPEND flags "${option}")
    endif()
  endforeach()
  set(policy "")
  if(DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
    set(mode NO_PIE)
    if(CMAKE_POSITION_INDEPENDENT_CODE)
      set(mode PIE)
    endif()
    if(CMAKE_CXX_LINK_${mode}_SUPPORTED)
      set(policy ${CMAKE_CXX_LINK_OPTIONS_${mode}})
    endif()
  endif()
  list(APPEND flags ${policy})
  if(DEFINED CMAKE_CXX_STANDARD_LIBRARIES)
    separate_arguments(words UNIX_COMMAND "${CMAKE_CXX_STANDARD_LIBRARIES}")
    list(APPEND flags ${words})
  endif()
  # -Xlinker and the argument it gives the linker, as one.
  set(read "")
  set(xlinker OFF)
  foreach(flag IN LISTS flags)
    if(xlinker)
      list(POP_BACK read)
      set(flag "-Xlinker ${flag}")
    endif()
    list(APPEND read "${flag}")
    string(COMPARE EQUAL "${flag}" "-Xlinker" xlinker)
  endforeach()
  set(${var} ${read} PARENT_SCOPE)
  set(${var}_POLICY ${policy} PARENT_SCOPE)
endfunction()

# _word_chain_request(FLAG...): sets request to the kind of link FLAG... ask for
# (static-pie, static, pie, no-pie, or empty where they ask for none) and spelling to
# the argument that decides, read as the compiler and the linker read them: GCC takes
# the last of -static-pie, -pie and -no-pie, and Clang -static-pie wherever it stands;
# short of a static PIE, -static anywhere asks for a static executable; and short of
# either, the linker's own last -pie or -no-pie (-Wl,... or -Xlinker) wins over the
# compiler's, which the compiler hands it first. (GCC's --no-pie is -fno-pie, a compile option,
# and the linker's -static is -Bstatic, which asks for no static executable.)
function(_word_chain_request)
  set(compiler "")
  set(linker "")
  set(static "")
  set(clang_static_pie "")
  foreach(flag IN LISTS ARGN)
    if(flag MATCHES "^--?static-pie$")
      set(compiler static-pie ${flag})
      if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(clang_static_pie ${compiler})
      endif()
    elseif(flag MATCHES "^--?pie$")
      set(compiler pie ${flag})
    elseif(flag MATCHES "^-no-pie$")
      set(compiler no-pie ${flag})
    elseif(flag MATCHES "^-Wl,(.*,)?--?(no-)?pie(,|$)")
      set(linker ${CMAKE_MATCH_2}pie ${flag})
    elseif(flag MATCHES "^-Xlinker --?(no-)?pie$")
      set(linker ${CMAKE_MATCH_1}pie ${flag})
    elseif(flag MATCHES "^--?static$")
      set(static static ${flag})
    endif()
  endforeach()
  if(clang_static_pie)
    set(compiler ${clang_static_pie})
  endif()
  if(compiler MATCHES "^static-pie;")
    set(taken ${compiler})
  elseif(static)
    set(taken ${static})
  elseif(linker)
    set(taken ${linker})
  else()
    set(taken ${compiler})
  endif()
  list(APPEND taken "" "")
  list(GET taken 0 request)
  list(GET taken 1 spelling)
  set(request "${request}" PARENT_SCOPE)
  set(spelling "${spelling}" PARENT_SCOPE)
endfunction()

# _word_chain_candidate(PREFIX CONFIG NAME KIND PIE OPTIONS REASON [REQUIRED] [TRACE]):
# builds CONFIG's test program NAME, compiled position-independent where PIE is true
# and linked with OPTIONS (a list), which must come out KIND (any kind, where KIND is
# empty); sets PREFIX_<FIELD> for each of WORD_CHAIN_LINK_FIELDS, the link it makes,
# and PREFIX_FAILURE, how it failed, or empty. REQUIRED, for a link asked for or taken
# as the compiler gives it: one that fails to link, comes out another kind or can't
# start stops configure, and one that fails when run is named in REASON. TRACE: the
# linker also says which file defines the unwinder's _Unwind_RaiseException, in the
# program's log.
function(_word_chain_candidate prefix config name kind pie options reason)
  set(trace "")
  if("TRACE" IN_LIST ARGN)
    set(trace -Wl,--trace-symbol=_Unwind_RaiseException)
  endif()
  word_chain_probe(probe ${name} "${config}" ${pie} "${WORD_CHAIN_PROBE_SOURCE}"
    ${options} ${trace})
  set(log ${probe_PROGRAM}.log)
  set(failure "${probe_FAILURE}")
  if(NOT failure AND kind AND NOT probe_KIND STREQUAL kind)
    set(failure "came out ${probe_KIND}")
  endif()
  set(KIND "${probe_KIND}")
  set(OPTIONS "${options}")
  set(PIE ${pie})
  set(PROGRAM ${probe_PROGRAM})
  if("REQUIRED" IN_LIST ARGN AND failure)
    if(NOT failure MATCHES "^failed when run")
      message(FATAL_ERROR "word-chain: link of ${config}: a test program linked so "
        "(${reason}) ${failure} (its output: ${log})")
    endif()
    string(APPEND reason " (its test program ${failure}; its output: ${log})")
    set(failure "")
  endif()
  set(REASON "${reason}")
  set(FAILURE "${failure}")
  foreach(field IN LISTS WORD_CHAIN_LINK_FIELDS ITEMS FAILURE)
    set(${prefix}_${field} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# _word_chain_unwinder(VAR LOG): how the unwinder of the link whose output is LOG (a
# link with TRACE) reads the unwind tables at a -static start-up: VAR is "eager" (all
# of them), "lazy" (none) or "unknown"; VAR_WHICH names the unwinder, or where it is
# unknown, says why.
function(_word_chain_unwinder var log)
  file(READ ${log} output)
  set(how unknown)
  if(NOT output MATCHES "([^ \n]+): definition of _Unwind_RaiseException\n")
    set(which "the linker names no file that defines _Unwind_RaiseException (its output: ${log})")
  else()
    # An archive's member is named ARCHIVE(MEMBER).
    string(REGEX REPLACE "\\([^()]*\\)$" "" file "${CMAKE_MATCH_1}")
    set(which "${file} can't be read")
    if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
      file(STRINGS ${file} names REGEX "registered_frames|unseen_objects|__unw_getcontext")
      set(which "${file} names none of registered_frames, unseen_objects and __unw_getcontext")
      if(names MATCHES "__unw_getcontext")
        set(how lazy)
        set(which "LLVM's, ${file}")
      elseif(names MATCHES "registered_frames")
        set(how eager)
        set(which "GCC's, ${file}")
      elseif(names MATCHES "unseen_objects")
        set(how lazy)
        set(which "GCC's, ${file}")
      endif()
    endif()
  endif()
  set(${var} ${how} PARENT_SCOPE)
  set(${var}_WHICH "${which}" PARENT_SCOPE)
endfunction()

# The rules, in order: the first that applies decides, and take names the candidate
# whose link is the answer.
function(word_chain_link prefix config)
  word_chain_try_compile_as("${config}")
  set(options "")
  unset(WORD_CHAIN_HAVE_GC_SECTIONS CACHE)
  check_linker_flag(CXX -Wl,--gc-sections WORD_CHAIN_HAVE_GC_SECTIONS)
  if(WORD_CHAIN_HAVE_GC_SECTIONS)
    # Unused sections dropped: the program's own, and in a static link most of the
    # C++ runtime, which shrinks the file and what is mapped.
    list(APPEND options -Wl,--gc-sections)
  endif()

  # What the flags ask for (distributions' LDFLAGS may carry -pie) is taken as asked.
  word_chain_link_flags(flags "${config}")
  _word_chain_request(${flags})
  set(words_static-pie "a static position-independent executable")
  set(words_static "a static executable")
  set(words_pie "a position-independent executable")
  set(words_no-pie "an executable that is not position-independent")
  set(asked "")
  if(request)
    set(asker "the flags ask")
    if(spelling IN_LIST flags_POLICY)
      set(asker "CMAKE_POSITION_INDEPENDENT_CODE asks")
    endif()
    set(asked "${asker} for ${words_${request}} (${spelling})")
  endif()

  # The options of each kind of link: word-chain's own, and what makes that kind.
  set(link_dynamic ${options})
  set(link_pie ${options} -pie)
  set(link_static ${options} -static)
  set(link_static-pie ${options} -static-pie)

  set(take chosen)
  if(request MATCHES "^static")
    set(pie OFF)
    if(request STREQUAL "static-pie")
      set(pie ON)
    endif()
    _word_chain_candidate(chosen "${config}" ${request} ${request} ${pie} "${link_${request}}"
      "${asked}" REQUIRED)
  elseif(NOT WORD_CHAIN_STATIC)
    _word_chain_candidate(chosen "${config}" dynamic "" OFF "${link_dynamic}"
      "WORD_CHAIN_STATIC is OFF" REQUIRED)
  elseif(flags MATCHES "(^|;)-fsanitize=")
    _word_chain_candidate(chosen "${config}" dynamic "" OFF "${link_dynamic}"
      "sanitizers don't support -static" REQUIRED)
  elseif(request STREQUAL "pie")
    _word_chain_candidate(chosen "${config}" pie dynamic-pie ON "${link_pie}" "${asked}"
      REQUIRED)
  else()
    _word_chain_candidate(static "${config}" static static OFF "${link_static}" "" TRACE)
    set(take static)
    if(static_FAILURE)
      file(READ ${static_PROGRAM}.log output)
      if(static_FAILURE STREQUAL "failed to link"
          AND output MATCHES "cannot find -l|unable to find library -l")
        set(reason "no static C/C++ libraries found")
      else()
        set(reason "a -static test program ${static_FAILURE} (its output: ${static_PROGRAM}.log)")
      endif()
      _word_chain_candidate(chosen "${config}" dynamic "" OFF "${link_dynamic}" "${reason}"
        REQUIRED)
      set(take chosen)
    elseif(request STREQUAL "no-pie")
      set(static_REASON "${asked}")
    else()
      _word_chain_unwinder(unwinder ${static_PROGRAM}.log)
      set(takes "the unwinder that -static takes")
      if(unwinder STREQUAL "unknown")
        set(static_REASON "${takes} is unknown: ${unwinder_WHICH}")
      elseif(unwinder STREQUAL "lazy")
        set(static_REASON
          "${takes} (${unwinder_WHICH}) reads the unwind tables only when it needs them")
      else()
        set(pie_text -static-pie)
        unset(WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS CACHE)
        check_linker_flag(CXX -Wl,-z,pack-relative-relocs WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS)
        if(WORD_CHAIN_HAVE_PACK_RELATIVE_RELOCS)
          list(APPEND link_static-pie -Wl,-z,pack-relative-relocs)
          string(APPEND pie_text " -Wl,-z,pack-relative-relocs")
        endif()
        set(tables "${takes} (${unwinder_WHICH}) reads all the unwind tables at start-up")
        _word_chain_candidate(pie "${config}" static-pie static-pie ON "${link_static-pie}"
          "${tables}, and a static PIE (${pie_text}) does not")
        string(CONCAT static_REASON "${tables}, but a static PIE (${pie_text}) ${pie_FAILURE} "
          "(its output: ${pie_PROGRAM}.log)")
        if(NOT pie_FAILURE)
          set(take pie)
        endif()
      endif()
    endif()
  endif()

  foreach(field IN LISTS WORD_CHAIN_LINK_FIELDS)
    set(${prefix}_${field} "${${take}_${field}}" PARENT_SCOPE)
  endforeach()
endfunction()
