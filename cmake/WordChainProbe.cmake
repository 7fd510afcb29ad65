# Configure's test programs: the project in probes/, built as a configuration's
# programs are, each program read from its ELF headers and run where it can be.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainElf.cmake)

# What reaches a configuration's link besides word-chain's own options, and so what
# the test programs are built with: the configuration's flags (<CONFIG> stands for
# its name), the standard libraries, the PIE policy (which adds to the link once
# check_pie_supported() has run), the linker and where it looks, the cross
# toolchain's target, and the emulator that runs its programs; then what decides
# among the links (WORD_CHAIN_STATIC) and which programs there are (BUILD_TESTING).
# With the directory's link options and the modules' text, this is what a
# configuration's answer is kept under (word_chain_key in WordChainChecks.cmake).
set(WORD_CHAIN_LINK_INPUTS
  CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_<CONFIG> CMAKE_EXE_LINKER_FLAGS
  CMAKE_EXE_LINKER_FLAGS_<CONFIG> CMAKE_CXX_STANDARD_LIBRARIES
  CMAKE_POSITION_INDEPENDENT_CODE CMAKE_CXX_LINK_PIE_SUPPORTED
  CMAKE_CXX_LINK_NO_PIE_SUPPORTED CMAKE_LINKER_TYPE CMAKE_SYSROOT CMAKE_SYSROOT_LINK
  CMAKE_CXX_COMPILER_TARGET CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN
  CMAKE_CROSSCOMPILING_EMULATOR WORD_CHAIN_STATIC BUILD_TESTING)

set(WORD_CHAIN_PROBES ${PROJECT_BINARY_DIR}/CMakeFiles/word-chain-probes)

# word_chain_inputs(VAR CONFIG): VAR lists the names of WORD_CHAIN_LINK_INPUTS, for
# CONFIG.
function(word_chain_inputs var config)
  string(TOUPPER "${config}" upper)
  string(REPLACE "<CONFIG>" "${upper}" names "${WORD_CHAIN_LINK_INPUTS}")
  set(${var} ${names} PARENT_SCOPE)
endfunction()

# word_chain_probe(PREFIX CONFIG FOLDER NAME...): builds a test program for each NAME,
# from the source NAME_SOURCE (probe or replace-new, in probes/) and linked with the
# options NAME_OPTIONS (variables of the caller's), in CONFIG's build, in one project
# under ${WORD_CHAIN_PROBES}/FOLDER (a name of word-chain's own). Each prints "x" and a newline. Sets, for each NAME,
# PREFIX_NAME_PROGRAM, the program; PREFIX_NAME_PROGRAM.log holds its compile's and
# its link's output. word_chain_probe_judge tells how it came out: PREFIX_NAME_KIND,
# how it is linked, as its headers show, and PREFIX_NAME_FAILURE: empty where it
# linked, can start, and where it can run here (natively, or through a cross build's
# emulator), ran and printed its line; otherwise how it failed ("failed to link",
# "can't start: ...", "failed when run (...)").
function(word_chain_probe prefix config folder)
  # Never a folder of anyone else's: the probes' own, under the build folder.
  if(NOT WORD_CHAIN_PROBES MATCHES "/CMakeFiles/word-chain-probes$"
      OR NOT folder MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "word-chain: probes: no folder of their own "
      "(${WORD_CHAIN_PROBES}/${folder})")
  endif()
  set(dir ${WORD_CHAIN_PROBES}/${folder})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/build/logs)
  word_chain_inputs(names "${config}")
  set(inputs "")
  foreach(name IN LISTS names)
    if(DEFINED ${name})
      string(APPEND inputs "set([==[${name}]==] [==[${${name}}]==])\n")
    endif()
  endforeach()
  get_directory_property(options DIRECTORY ${WORD_CHAIN_DIR} LINK_OPTIONS)
  string(APPEND inputs "set(WORD_CHAIN_LINK_OPTIONS [==[${options}]==])\n")
  set(names ${ARGN})
  foreach(name IN LISTS names)
    string(APPEND inputs "set(WORD_CHAIN_PROBE_${name}_SOURCE ${${name}_SOURCE})\n"
      "set(WORD_CHAIN_PROBE_${name}_OPTIONS [==[${${name}_OPTIONS}]==])\n")
  endforeach()
  file(WRITE ${dir}/inputs.cmake "${inputs}")

  list(LENGTH names jobs)
  set(makeflags_set OFF)
  if(CMAKE_GENERATOR MATCHES "Makefiles" AND NOT DEFINED ENV{MAKEFLAGS})
    # Make builds one program at a time otherwise; Ninja needs nothing.
    set(ENV{MAKEFLAGS} -j${jobs})
    set(makeflags_set ON)
  endif()
  set(CMAKE_TRY_COMPILE_CONFIGURATION "${config}")
  try_compile(built ${dir}/build ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/probes word-chain-probes
    CMAKE_FLAGS "-DCMAKE_BUILD_TYPE=${config}" "-DCMAKE_CONFIGURATION_TYPES=${config}"
      "-DWORD_CHAIN_PROBE_INPUTS=${dir}/inputs.cmake" "-DWORD_CHAIN_PROBE_PROGRAMS=${dir}"
      "-DWORD_CHAIN_PROBE_CANDIDATES=${names}"
    OUTPUT_VARIABLE output)
  if(makeflags_set)
    unset(ENV{MAKEFLAGS})
  endif()
  # try_compile caches its result; the answer is its caller's to keep.
  unset(built CACHE)

  foreach(name IN LISTS names)
    set(log "")
    foreach(step IN ITEMS ${${name}_SOURCE}.compile ${name})
      if(EXISTS ${dir}/build/logs/${step}.log)
        file(READ ${dir}/build/logs/${step}.log text)
        string(APPEND log "${text}")
      endif()
    endforeach()
    if(NOT built)
      string(APPEND log "${output}")
    endif()
    file(WRITE ${dir}/${name}.log "${log}")
    set(${prefix}_${name}_PROGRAM ${dir}/${name} PARENT_SCOPE)
  endforeach()
endfunction()

# word_chain_probe_judge(PREFIX NAME): how the test program NAME that
# word_chain_probe(PREFIX ...) built came out: sets PREFIX_NAME_KIND and
# PREFIX_NAME_FAILURE, adding its run to its log. (Only what a rule asks is judged.)
function(word_chain_probe_judge prefix name)
  set(program ${${prefix}_${name}_PROGRAM})
  set(failure "")
  set(kind "")
  if(NOT EXISTS ${program})
    set(failure "failed to link")
  else()
    # Where it can run here, its loader must be here.
    if(CMAKE_CROSSCOMPILING)
      word_chain_elf_kind(kind ${program})
    else()
      word_chain_elf_kind(kind ${program} /)
    endif()
    if(kind MATCHES "^error: (.*)")
      string(REPLACE "${program} " "it " failure "can't start: ${CMAKE_MATCH_1}")
      set(kind "")
    endif()
  endif()
  if(NOT failure AND (NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR))
    set(run ${program})
    if(CMAKE_CROSSCOMPILING)
      set(run ${CMAKE_CROSSCOMPILING_EMULATOR} ${run})
    endif()
    execute_process(COMMAND ${run} RESULT_VARIABLE status
      OUTPUT_VARIABLE out ERROR_VARIABLE err)
    list(JOIN run " " command)
    file(APPEND ${program}.log
      "\nRun: ${command}\nStatus: ${status}\nOutput:\n${out}\nErrors:\n${err}\n")
    if(status MATCHES "^[1-9][0-9]*$")
      set(failure "failed when run (exit status ${status})")
    elseif(NOT status STREQUAL "0")
      # A signal's name, or why it could not be run.
      set(failure "failed when run (${status})")
    elseif(NOT out STREQUAL "x\n")
      set(failure "failed when run (it printed other than its line)")
    endif()
  endif()
  set(${prefix}_${name}_KIND "${kind}" PARENT_SCOPE)
  set(${prefix}_${name}_FAILURE "${failure}" PARENT_SCOPE)
endfunction()

# As a script (`cmake -P WordChainProbe.cmake`), it prints the inputs, one a line, for
# CI to change each of them.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  list(JOIN WORD_CHAIN_LINK_INPUTS "\n" names)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${names}")
endif()
