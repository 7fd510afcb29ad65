# word_chain_link(TARGET MODE TESTING PROGRAM...): how word-chain's programs link, in
# each configuration this folder builds, applied to the interface library TARGET that
# they all link. MODE is WORD_CHAIN_STATIC's value (AUTO, ON or OFF); TESTING says
# whether the tests are built; PROGRAM... are the programs, whose marks a link that
# did not come out as chosen leaves (see word_chain_executable in CMakeLists.txt).
# The rule, and why it is what it is: HACKING.md, "How the link is chosen".
#
# For each configuration, one test program is built as its programs are (with every
# input of WORD_CHAIN_LINK_INPUTS), with -static added unless MODE is OFF, and its
# kind read by readelf; it is run where it can be (natively, or through a cross
# build's emulator). Each answer is kept in the cache under the key of what decides
# it, and found anew only when that changes; configurations of the same key share
# one. Results:
# - the cache entry WORD_CHAIN_LINK_KIND_<CONFIG> (upper case): dynamic, dynamic-pie,
#   static or static-pie;
# - TARGET's link and compile options, and its properties WORD_CHAIN_LINK_KIND,
#   WORD_CHAIN_LINK_LOG (the test program's log), WORD_CHAIN_LINK_DIR (the folder
#   that holds it, where the marks go) and WORD_CHAIN_REPLACE_NEW (1 where
#   the global operator new can be replaced in that link, with TESTING; otherwise
#   why not), each a generator expression of the configuration;
# - CMAKE_STRIP in the caller's scope, where CMake's own can't strip the program
#   (WordChainStrip.cmake).
#
# Only word-chain's own CMakeLists.txt calls it, after its project(); every folder it
# writes or removes lies in that directory's CMakeFiles/word-chain-probes.

include_guard(GLOBAL)
if(NOT CMAKE_SCRIPT_MODE_FILE AND NOT DEFINED PROJECT_NAME)
  message(FATAL_ERROR "word-chain: ${CMAKE_CURRENT_LIST_FILE} is included before project(); "
    "only word-chain's own CMakeLists.txt includes it")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/WordChainElf.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/WordChainStrip.cmake")

# What reaches a configuration's link, and so what its test program is built with
# (<CONFIG> stands for its name, upper case): the flags; the standard libraries; the
# PIE policy; the link rule; the launchers; the linker, the cross toolchain's target,
# sysroot and emulator. With the directory's link options, MODE, TESTING and the
# modules' text, this is the key a configuration's answer is kept under.
set(WORD_CHAIN_LINK_INPUTS
  CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_<CONFIG> CMAKE_EXE_LINKER_FLAGS
  CMAKE_EXE_LINKER_FLAGS_<CONFIG> CMAKE_CXX_STANDARD_LIBRARIES
  CMAKE_POSITION_INDEPENDENT_CODE CMAKE_CXX_LINK_PIE_SUPPORTED
  CMAKE_CXX_LINK_NO_PIE_SUPPORTED CMAKE_CXX_LINK_OPTIONS_PIE CMAKE_CXX_LINK_OPTIONS_NO_PIE
  CMAKE_CXX_COMPILE_OPTIONS_PIE CMAKE_CXX_LINK_EXECUTABLE CMAKE_CXX_COMPILER_LAUNCHER
  CMAKE_CXX_LINKER_LAUNCHER CMAKE_LINKER_TYPE CMAKE_SYSROOT CMAKE_SYSROOT_LINK
  CMAKE_CXX_COMPILER_TARGET CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN
  CMAKE_CROSSCOMPILING_EMULATOR)
# word-chain's own link option: unused sections dropped (in a static link, most of
# the C++ runtime).
set(WORD_CHAIN_LINK_OWN_OPTIONS -Wl,--gc-sections)

# _word_chain_remove(PATH): removes PATH, whatever is there, so that it can be made
# afresh. The folder that holds it (its nearest ancestor that exists) must lie, by its
# real path, inside the CMakeFiles folder of the calling directory's binary folder:
# otherwise configure stops before it touches anything. A link is removed, not what
# it names.
function(_word_chain_remove path)
  # The real CMakeFiles of the real binary folder: a link in its place is not it.
  file(REAL_PATH "${CMAKE_CURRENT_BINARY_DIR}" files)
  set(files "${files}/CMakeFiles")
  file(REAL_PATH "${files}" real)
  if(NOT real STREQUAL files)
    message(FATAL_ERROR "word-chain: refusing to write or remove in ${files}: it is a link")
  endif()
  get_filename_component(name "${path}" NAME)
  get_filename_component(parent "${path}" DIRECTORY)
  while(NOT IS_DIRECTORY "${parent}" AND NOT parent STREQUAL "/" AND NOT parent STREQUAL "")
    get_filename_component(parent "${parent}" DIRECTORY)
  endwhile()
  file(REAL_PATH "${parent}/" real)
  string(FIND "${real}/" "${files}/" at)
  if(NOT at EQUAL 0 OR name MATCHES "^(\\.\\.?)?$")
    message(FATAL_ERROR "word-chain: refusing to write or remove ${path}: it is not inside ${files}")
  endif()
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    file(REMOVE_RECURSE "${path}")
  endif()
endfunction()

# _word_chain_key(VAR CONFIG MODE TESTING): the key of CONFIG's answer. Of CONFIG's
# own flags, the options that can't change how a program links (-O..., -g..., -D...,
# -U...) are left out, so that Debug, Release and the like share one answer.
function(_word_chain_key var config mode testing)
  string(TOUPPER "${config}" upper)
  set(key "MODE=${mode}\nTESTING=${testing}\n")
  foreach(generic IN LISTS WORD_CHAIN_LINK_INPUTS)
    string(REPLACE "<CONFIG>" "${upper}" name "${generic}")
    if(DEFINED "${name}")
      set(value "${${name}}")
      if(NOT name STREQUAL generic)
        string(REPLACE ";" " " value "${value}")
        separate_arguments(arguments UNIX_COMMAND "${value}")
        set(value "")
        set(skip OFF)
        foreach(argument IN LISTS arguments)
          if(skip)
            set(skip OFF)
          elseif(argument MATCHES "^-[DU]$")
            set(skip ON)
          elseif(NOT argument MATCHES "^-[OgDU]")
            list(APPEND value "${argument}")
          endif()
        endforeach()
      endif()
      # Each value with its length, so that no value can pass for others.
      string(LENGTH "${value}" length)
      string(APPEND key "${generic} ${length}:${value}\n")
    endif()
  endforeach()
  # Generator expressions in them may differ between configurations; then the
  # configuration's name is part of its key, and it shares no answer.
  get_directory_property(options LINK_OPTIONS)
  string(LENGTH "${options}" length)
  string(APPEND key "LINK_OPTIONS ${length}:${options}\n")
  if(options MATCHES "\\$<")
    string(APPEND key "CONFIG=${config}\n")
  endif()
  foreach(module IN ITEMS WordChainLink.cmake WordChainElf.cmake WordChainStrip.cmake
      probes/CMakeLists.txt probes/launch.sh probes/probe.cpp probes/replace-new.cpp)
    file(SHA256 "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${module}" text)
    string(APPEND key "${text}\n")
  endforeach()
  string(SHA256 key "${key}")
  set(${var} "${key}" PARENT_SCOPE)
endfunction()

# _word_chain_try(PREFIX CONFIG DIR STATIC TESTING): builds, in a project of its own
# in the folder DIR (made afresh), the test program "probe" and, with TESTING,
# "replace-new", as CONFIG's programs are built, with word-chain's own options and
# STATIC (-static, or empty). Every value reaches that project as a file it reads as
# data. Then judges each: sets PREFIX_<NAME>_PROGRAM, _LOG, _KIND and _FAILURE: empty
# where it linked, can start, and where it can be run here, ran and printed its line;
# otherwise how it failed ("failed to link", "can't start (...)", "failed when run
# (...)").
function(_word_chain_try prefix config dir static testing)
  _word_chain_remove("${dir}")
  set(inputs "${dir}/build/inputs")
  file(MAKE_DIRECTORY "${inputs}" "${dir}/build/logs" "${dir}/run")
  string(TOUPPER "${config}" upper)
  # Files named by number: a variable's name holds the configuration's, which may
  # hold a path.
  set(names "")
  set(n 0)
  foreach(generic IN LISTS WORD_CHAIN_LINK_INPUTS)
    string(REPLACE "<CONFIG>" "${upper}" name "${generic}")
    if(DEFINED "${name}")
      list(APPEND names "${name}")
      file(WRITE "${inputs}/${n}" "${${name}}")
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  get_directory_property(options LINK_OPTIONS)
  file(WRITE "${inputs}/LINK_OPTIONS" "${options}")
  file(WRITE "${inputs}/OPTIONS" "${WORD_CHAIN_LINK_OWN_OPTIONS};${static}")
  file(WRITE "${inputs}/CONFIG" "${config}")
  file(WRITE "${inputs}/names" "${names}")
  set(programs probe)
  if(testing)
    list(APPEND programs replace-new)
  endif()
  file(WRITE "${inputs}/PROGRAMS" "${programs}")

  set(makeflags_set OFF)
  if(CMAKE_GENERATOR MATCHES "Makefiles" AND NOT DEFINED ENV{MAKEFLAGS})
    # Make builds one program at a time otherwise; Ninja needs nothing.
    set(ENV{MAKEFLAGS} -j4)
    set(makeflags_set ON)
  endif()
  set(CMAKE_TRY_COMPILE_CONFIGURATION "${config}")
  try_compile(word_chain_built "${dir}/build" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/probes"
    word-chain-probes OUTPUT_VARIABLE output)
  if(makeflags_set)
    unset(ENV{MAKEFLAGS})
  endif()
  # try_compile caches its result; the answer is the caller's to keep.
  unset(word_chain_built CACHE)

  set(emulator "")
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  foreach(name IN LISTS programs)
    set(program "${dir}/build/programs/${name}")
    set(log "${dir}/${name}.log")
    file(WRITE "${log}" "")
    foreach(step IN ITEMS "${name}.compile" "${name}")
      if(EXISTS "${dir}/build/logs/${step}.log")
        file(READ "${dir}/build/logs/${step}.log" text)
        file(APPEND "${log}" "${text}")
      endif()
    endforeach()
    set(kind "")
    set(failure "")
    if(NOT EXISTS "${program}")
      set(failure "failed to link")
      file(APPEND "${log}" "${output}")
    else()
      # Where it can run here, its loader must be here.
      if(CMAKE_CROSSCOMPILING)
        word_chain_elf_kind(kind "${program}")
      else()
        word_chain_elf_kind(kind "${program}" /)
      endif()
      if(kind MATCHES "^error: (.*)")
        string(REPLACE "${program} " "it " why "${CMAKE_MATCH_1}")
        set(failure "can't start (${why})")
        set(kind "")
      elseif(NOT CMAKE_CROSSCOMPILING OR emulator)
        # In a folder of its own, so that whatever it writes (gmon.out) lands there.
        execute_process(COMMAND ${emulator} "${program}"
          WORKING_DIRECTORY "${dir}/run" RESULT_VARIABLE status
          OUTPUT_VARIABLE out ERROR_VARIABLE err)
        file(APPEND "${log}" "\nRun: ${emulator} ${program}\n"
          "Status: ${status}\nOutput:\n${out}\nErrors:\n${err}\n")
        if(status MATCHES "^[0-9]+$" AND NOT status EQUAL 0)
          set(failure "failed when run (exit status ${status})")
        elseif(NOT status STREQUAL "0")
          # A signal's name, or why it could not be run.
          set(failure "failed when run (${status})")
        elseif(NOT out STREQUAL "x\n")
          set(failure "failed when run (it printed other than its line)")
        endif()
      endif()
    endif()
    set(${prefix}_${name}_PROGRAM "${program}" PARENT_SCOPE)
    set(${prefix}_${name}_LOG "${log}" PARENT_SCOPE)
    set(${prefix}_${name}_KIND "${kind}" PARENT_SCOPE)
    set(${prefix}_${name}_FAILURE "${failure}" PARENT_SCOPE)
  endforeach()
endfunction()

# _word_chain_decide(CONFIG DIR MODE TESTING): CONFIG's answer, its test programs
# built under DIR; sets, in the caller's scope, answer_KIND, answer_STATIC (ON where
# -static is added), answer_REASON, answer_LOG, answer_PROGRAM and
# answer_REPLACE_NEW. Stops configure where the link taken can't be built.
function(_word_chain_decide config dir mode testing)
  set(of "")
  if(NOT config STREQUAL "")
    set(of " of ${config}")
  endif()
  set(static OFF)
  set(run "ran")
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(run "was judged by its headers alone: a cross build with no CMAKE_CROSSCOMPILING_EMULATOR can't run it")
  endif()
  set(own "as the compiler links")
  if(mode STREQUAL "OFF")
    set(reason "${own} (WORD_CHAIN_STATIC is OFF); its test program ${run}")
  else()
    _word_chain_try(t "${config}" "${dir}/static" -static "${testing}")
    set(failure "${t_probe_FAILURE}")
    if(NOT failure AND NOT t_probe_KIND MATCHES "^static")
      set(failure "came out ${t_probe_KIND}")
    endif()
    if(NOT failure)
      set(static ON)
      string(CONCAT reason "-static, which overrides any kind of link your own options ask "
        "for (-DWORD_CHAIN_STATIC=OFF keeps them as they are); its test program ${run}")
    elseif(mode STREQUAL "ON")
      message(FATAL_ERROR "word-chain: link${of}: WORD_CHAIN_STATIC is ON, but a -static test "
        "program ${failure} (its output: ${t_probe_LOG}); -DWORD_CHAIN_STATIC=AUTO links as "
        "the compiler does where -static can't be done")
    else()
      string(CONCAT reason "${own}: a -static test program ${failure} (its output: "
        "${t_probe_LOG})")
    endif()
  endif()
  if(NOT static)
    _word_chain_try(t "${config}" "${dir}/own" "" "${testing}")
    if(t_probe_FAILURE MATCHES "^failed when run")
      string(APPEND reason "; its test program ${t_probe_FAILURE} (its output: ${t_probe_LOG})")
    elseif(t_probe_FAILURE)
      message(FATAL_ERROR "word-chain: link${of}: a test program linked ${own} "
        "${t_probe_FAILURE} (its output: ${t_probe_LOG})")
    endif()
  endif()
  set(replace_new "the global operator new can't be replaced in this link")
  if(NOT testing)
    set(replace_new "the tests are not built")
  elseif(NOT t_replace-new_FAILURE)
    set(replace_new 1)
  else()
    # Path-free but for one relative to the build folder: it is a generator
    # expression's text, and a test's environment.
    file(RELATIVE_PATH log "${CMAKE_CURRENT_BINARY_DIR}" "${t_replace-new_LOG}")
    string(APPEND replace_new " (a test program that replaces it ${t_replace-new_FAILURE}: "
      "see ${log} in the build folder)")
  endif()
  set(answer_KIND "${t_probe_KIND}" PARENT_SCOPE)
  set(answer_STATIC "${static}" PARENT_SCOPE)
  set(answer_REASON "${reason}" PARENT_SCOPE)
  set(answer_LOG "${t_probe_LOG}" PARENT_SCOPE)
  set(answer_PROGRAM "${t_probe_PROGRAM}" PARENT_SCOPE)
  set(answer_REPLACE_NEW "${replace_new}" PARENT_SCOPE)
endfunction()

set(_WORD_CHAIN_ANSWER_FIELDS KIND STATIC REASON LOG PROGRAM REPLACE_NEW)

function(word_chain_link target mode testing)
  # Its folder is the calling directory's, which must be word-chain's own.
  file(REAL_PATH "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." own)
  file(REAL_PATH "${CMAKE_CURRENT_SOURCE_DIR}" here)
  if(NOT here STREQUAL own OR NOT PROJECT_NAME STREQUAL "word-chain")
    message(FATAL_ERROR "word-chain: word_chain_link is called from ${CMAKE_CURRENT_SOURCE_DIR}; "
      "only word-chain's own CMakeLists.txt calls it, after its project()")
  endif()
  if(NOT CMAKE_READELF OR NOT EXISTS "${CMAKE_READELF}")
    message(FATAL_ERROR "word-chain: readelf: not found (${CMAKE_READELF}); install binutils "
      "(or llvm, for llvm-readelf), or name one with -DCMAKE_READELF=PATH")
  endif()
  set(WORD_CHAIN_READELF "${CMAKE_READELF}")
  set(probes "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/word-chain-probes")

  # Each configuration as "-CONFIG", so that one named "" is kept in a list.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(configs ${CMAKE_CONFIGURATION_TYPES})
  else()
    set(configs "${CMAKE_BUILD_TYPE}")
  endif()
  foreach(config IN LISTS configs)
    if(config MATCHES "[;\n]" OR (multi_config AND NOT config MATCHES "^[A-Za-z0-9_]+$"))
      message(FATAL_ERROR "word-chain: the configuration name \"${config}\" is not letters, "
        "digits and underscores, as a generator expression needs")
    endif()
  endforeach()
  list(TRANSFORM configs PREPEND -)
  if(NOT configs)
    set(configs -)
  endif()

  set(found OFF)
  set(folders "")
  foreach(config IN LISTS configs)
    string(SUBSTRING "${config}" 1 -1 config)
    string(TOUPPER "${config}" upper)
    _word_chain_key(key "${config}" "${mode}" "${testing}")
    # A folder for each answer, named for its key, whatever the configuration's name.
    string(SUBSTRING "${key}" 0 16 folder)
    list(APPEND folders "${folder}")
    set(from "")
    if(DEFINED "taken_${key}")
      set(from "${taken_${key}}")
    elseif(DEFINED CACHE{WORD_CHAIN_LINK_PROGRAM_${upper}})
      # (Read only once known to be there: if() expands all it is given.) An answer
      # whose test program is gone, or that a link left its mark on, is found anew.
      if("$CACHE{WORD_CHAIN_LINK_KEY_${upper}}" STREQUAL key
          AND EXISTS "$CACHE{WORD_CHAIN_LINK_PROGRAM_${upper}}")
        set(from "${upper}")
        get_filename_component(marks "$CACHE{WORD_CHAIN_LINK_LOG_${upper}}" DIRECTORY)
        foreach(program IN LISTS ARGN)
          if(EXISTS "${marks}/linking-${program}")
            set(from "")
          endif()
        endforeach()
      endif()
    endif()
    if(from STREQUAL "")
      _word_chain_decide("${config}" "${probes}/${folder}" "${mode}" "${testing}")
      set(found ON)
    endif()
    foreach(field IN LISTS _WORD_CHAIN_ANSWER_FIELDS)
      if(NOT from STREQUAL "")
        set(answer_${field} "$CACHE{WORD_CHAIN_LINK_${field}_${from}}")
      endif()
      set("WORD_CHAIN_LINK_${field}_${upper}" "${answer_${field}}" CACHE INTERNAL "")
    endforeach()
    set("WORD_CHAIN_LINK_KEY_${upper}" "${key}" CACHE INTERNAL "What decides the link of ${config}")
    set("taken_${key}" "${upper}")
  endforeach()
  # The folders of answers no configuration has any more, as the cache lists them.
  set(made "")
  if(DEFINED CACHE{WORD_CHAIN_PROBE_FOLDERS})
    set(made "$CACHE{WORD_CHAIN_PROBE_FOLDERS}")
  endif()
  foreach(folder IN LISTS made)
    if(NOT folder IN_LIST folders AND folder MATCHES "^[0-9a-f]+$")
      _word_chain_remove("${probes}/${folder}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(WORD_CHAIN_PROBE_FOLDERS "${folders}" CACHE INTERNAL "The link test programs' folders")

  # Applied to the target, for each configuration; one line for each answer, naming
  # the configurations that share it where there can be more than one. The values
  # are joined as text: in a multi-config folder, a generator expression each (paths
  # in them relative to this folder, which hold no character a generator expression
  # would read).
  foreach(property IN ITEMS INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS
      WORD_CHAIN_LINK_KIND WORD_CHAIN_LINK_LOG WORD_CHAIN_LINK_DIR WORD_CHAIN_REPLACE_NEW)
    set(${property} "")
  endforeach()
  set(lines "")
  set(programs "")
  foreach(config IN LISTS configs)
    string(SUBSTRING "${config}" 1 -1 config)
    string(TOUPPER "${config}" upper)
    foreach(field IN LISTS _WORD_CHAIN_ANSWER_FIELDS)
      set(${field} "$CACHE{WORD_CHAIN_LINK_${field}_${upper}}")
    endforeach()
    set(link ${WORD_CHAIN_LINK_OWN_OPTIONS})
    if(STATIC)
      list(APPEND link -static)
    endif()
    set(compile "")
    if(KIND MATCHES "-pie$")
      set(compile ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    file(RELATIVE_PATH LOG "${CMAKE_CURRENT_BINARY_DIR}" "${LOG}")
    get_filename_component(marks "${LOG}" DIRECTORY)
    file(RELATIVE_PATH program "${probes}" "${PROGRAM}")
    list(APPEND programs "${program}")
    foreach(property IN ITEMS INTERFACE_COMPILE_OPTIONS:compile INTERFACE_LINK_OPTIONS:link
        WORD_CHAIN_LINK_KIND:KIND WORD_CHAIN_LINK_LOG:LOG WORD_CHAIN_LINK_DIR:marks
        WORD_CHAIN_REPLACE_NEW:REPLACE_NEW)
      string(REPLACE ":" ";" property "${property}")
      list(GET property 1 value)
      list(GET property 0 property)
      set(value "${${value}}")
      if(multi_config)
        set(value "$<$<CONFIG:${config}>:${value}>")
      endif()
      string(APPEND ${property} "${value}")
    endforeach()
    # The one documented result.
    set("WORD_CHAIN_LINK_KIND_${upper}" "${KIND}" CACHE INTERNAL "How ${config} links")
    set(line "${KIND}: ${REASON}")
    string(SHA256 id "${line}")
    if(NOT DEFINED "sharing_${id}")
      list(APPEND lines "${id}")
      set("line_${id}" "${line}")
    endif()
    list(APPEND "sharing_${id}" "${config}")
  endforeach()
  foreach(property IN ITEMS INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS
      WORD_CHAIN_LINK_KIND WORD_CHAIN_LINK_LOG WORD_CHAIN_LINK_DIR WORD_CHAIN_REPLACE_NEW)
    set_property(TARGET ${target} PROPERTY ${property} "${${property}}")
  endforeach()
  foreach(id IN LISTS lines)
    set(of "")
    if(multi_config)
      list(JOIN "sharing_${id}" ", " of)
      set(of " of ${of}")
    endif()
    message(STATUS "word-chain: link${of}: ${line_${id}}")
  endforeach()

  if(found OR NOT DEFINED CACHE{WORD_CHAIN_STRIP})
    word_chain_choose_strip("${probes}" ${programs})
  endif()
  if(NOT "$CACHE{WORD_CHAIN_STRIP}" STREQUAL "")
    message(STATUS "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
    set(CMAKE_STRIP "$CACHE{WORD_CHAIN_STRIP}" PARENT_SCOPE)
  elseif(NOT "$CACHE{WORD_CHAIN_STRIP_MESSAGE}" STREQUAL "")
    message(WARNING "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
  endif()
endfunction()

# As a script (`cmake -P WordChainLink.cmake`), it prints the inputs, one a line, for
# CI to change each of them.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  list(JOIN WORD_CHAIN_LINK_INPUTS "\n" names)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${names}")
endif()
