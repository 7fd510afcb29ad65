# word_chain_elf_kind(VAR FILE [ROOT]): how the program FILE is linked, as readelf
# (WORD_CHAIN_READELF: GNU's or LLVM's, which read every target's ELF) shows its
# headers: dynamic, dynamic-pie, static or static-pie; otherwise "error: " and why. A
# program that needs shared libraries but names no loader to load them is none of
# these: it can't start; with ROOT (/ for a program of this machine's), nor is one
# whose loader is not a file under ROOT.
#
# As a script, `cmake -D READELF=READELF [-D ROOT=ROOT] -P WordChainElf.cmake FILE`
# prints the same on standard output, for the benchmark and CI. With -D KIND=KIND
# (and -D LOG=LOG, -D DIR=DIR, -D BUILD=FOLDER, and in a multi-config folder
# -D CONFIG=CONFIG), it checks instead that FILE is linked KIND, as configure chose
# from the test program whose log is LOG (relative to word-chain's binary folder DIR)
# for the build in FOLDER: it prints nothing where it is, and where
# it is not, one line on standard error that says how it is and where to look,
# removing FILE then with -D REMOVE=ON. (A script's FATAL_ERROR would add CMake's own
# lines; its callers judge by the line, or by FILE.)

include_guard(GLOBAL)

function(word_chain_elf_kind var file)
  if(NOT EXISTS "${file}")
    set(${var} "error: ${file} does not exist" PARENT_SCOPE)
    return()
  elseif(IS_DIRECTORY "${file}")
    set(${var} "error: ${file} is a folder" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${WORD_CHAIN_READELF}" -h -l -d -W "${file}"
    RESULT_VARIABLE status OUTPUT_VARIABLE headers ERROR_VARIABLE error)
  if(NOT status EQUAL 0 OR NOT headers MATCHES "\n *Type: +(EXEC|DYN) ")
    string(STRIP "${error}" error)
    set(${var} "error: ${file} is no ELF executable (${WORD_CHAIN_READELF}: ${error})" PARENT_SCOPE)
    return()
  endif()
  set(pie "")
  if(CMAKE_MATCH_1 STREQUAL "DYN")
    set(pie -pie)
  endif()
  if(headers MATCHES "\\[Requesting program interpreter: ([^]\n]*)\\]")
    set(interpreter "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "/$" "" root "${ARGV2}")
    # A relative path is the kernel's to find from where the program is run.
    if(ARGC GREATER 2 AND IS_ABSOLUTE "${interpreter}"
        AND (NOT EXISTS "${root}${interpreter}" OR IS_DIRECTORY "${root}${interpreter}"))
      set(${var} "error: ${file} names an interpreter, ${root}${interpreter}, that is not there"
        PARENT_SCOPE)
    else()
      set(${var} dynamic${pie} PARENT_SCOPE)
    endif()
  elseif(headers MATCHES "\\(NEEDED\\)")
    set(${var} "error: ${file} needs shared libraries but has no interpreter to load them"
      PARENT_SCOPE)
  else()
    set(${var} static${pie} PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  # FILE is the one argument after the script's name.
  math(EXPR at "${CMAKE_ARGC} - 3")
  if(at LESS 1 OR NOT CMAKE_ARGV${at} STREQUAL "-P")
    message(FATAL_ERROR "usage: cmake [-D READELF=READELF] [-D ROOT=ROOT] [-D KIND=KIND -D LOG=LOG "
      "-D DIR=DIR -D BUILD=FOLDER [-D CONFIG=CONFIG] [-D REMOVE=ON]] -P WordChainElf.cmake FILE")
  endif()
  math(EXPR at "${CMAKE_ARGC} - 1")
  set(file "${CMAKE_ARGV${at}}")
  if(READELF)
    set(WORD_CHAIN_READELF "${READELF}")
  else()
    find_program(WORD_CHAIN_READELF NAMES readelf llvm-readelf)
    if(NOT WORD_CHAIN_READELF)
      message(FATAL_ERROR "word-chain: readelf: not found; install binutils")
    endif()
  endif()
  if(DEFINED ROOT)
    word_chain_elf_kind(kind "${file}" "${ROOT}")
  else()
    word_chain_elf_kind(kind "${file}")
  endif()
  if(NOT DEFINED KIND)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${kind}")
  elseif(NOT kind STREQUAL KIND)
    set(is "is linked ${kind}")
    if(kind MATCHES "^error: ")
      string(REPLACE "error: ${file} " "" why "${kind}")
      set(is "can't start (it ${why})")
    endif()
    set(build "cmake --build ${BUILD}")
    if(DEFINED CONFIG)
      string(APPEND build " --config ${CONFIG}")
    endif()
    message(NOTICE "word-chain: link check: ${file} ${is}, but configure chose ${KIND}; "
      "compare its link command (${build} --verbose) with the test program's build "
      "(${DIR}/${LOG}); the next configure decides anew")
    if(REMOVE)
      file(REMOVE "${file}")
    endif()
  endif()
endif()
