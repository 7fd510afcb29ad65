# Configure's test programs: small C++ sources built as a configuration's programs
# are, read from their ELF headers, and run where they can be.
#
# try_compile builds with the compiler and its own arguments (CXX="ccache g++"), the
# target and sysroot, the linker type, CMAKE_POSITION_INDEPENDENT_CODE, the compile
# flags of CMAKE_TRY_COMPILE_CONFIGURATION and the common linker flags. What else
# reaches the program's link is passed on here: that configuration's linker flags,
# CMAKE_CXX_STANDARD_LIBRARIES, what check_pie_supported() found (without which
# POSITION_INDEPENDENT_CODE adds nothing to a link), and the directory's link
# options. So every test program is linked as that configuration's programs are;
# so are CMake's own checks, but for the directory's link options in
# check_linker_flag's, which sets CMAKE_REQUIRED_LINK_OPTIONS to the flag it checks:
# what it finds, the test program of the link that takes the flag then proves.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainElf.cmake)

set(WORD_CHAIN_PROBES ${PROJECT_BINARY_DIR}/CMakeFiles/word-chain-probes)
# The test program, unless a probe needs more: it prints as the build's programs do.
set(WORD_CHAIN_PROBE_SOURCE [[
#include <iostream>
int main() { std::cout << "x" << std::endl; }
]])

# word_chain_try_compile_as(CONFIG): in the caller's scope, makes try_compile, and so
# CMake's own checks (quietly, as CMake's modules check), build as CONFIG's programs
# are, in a project that has CONFIG (a multi-config generator's test project has only
# its default configurations otherwise).
macro(word_chain_try_compile_as config)
  set(CMAKE_TRY_COMPILE_CONFIGURATION "${config}")
  # Linked, whatever a toolchain file set for CMake's own checks.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE EXECUTABLE)
  string(TOUPPER "${config}" _word_chain_upper)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_EXE_LINKER_FLAGS_${_word_chain_upper}
    CMAKE_CONFIGURATION_TYPES CMAKE_CXX_STANDARD_LIBRARIES CMAKE_CXX_LINK_PIE_SUPPORTED
    CMAKE_CXX_LINK_NO_PIE_SUPPORTED)
  get_directory_property(CMAKE_REQUIRED_LINK_OPTIONS LINK_OPTIONS)
  set(CMAKE_REQUIRED_QUIET ON)
endmacro()

# word_chain_probe(PREFIX NAME CONFIG PIE SOURCE [OPTION...]): builds SOURCE (C++ text,
# a program that prints "x" and a newline) as ${WORD_CHAIN_PROBES}/CONFIG-NAME (NAME
# for a configuration named ""), as CONFIG's
# programs are, compiled position-independent where PIE is true, and linked with
# OPTION...; reads how it is linked from its headers; then runs it where it can run
# here (natively, or through a cross build's emulator). Sets PREFIX_PROGRAM to the
# program, PREFIX_KIND to how it is linked, and PREFIX_FAILURE: empty where it linked,
# can start and printed its line where run, and otherwise how it failed ("failed to
# link", "can't start: ...", "failed when run (...)"). PREFIX_PROGRAM.log holds the
# compiler's and the linker's output and the run's.
function(word_chain_probe prefix name config pie source)
  if(config)
    set(name ${config}-${name})
  endif()
  set(program ${WORD_CHAIN_PROBES}/${name})
  file(CONFIGURE OUTPUT ${program}.cpp CONTENT "${source}" @ONLY)
  file(REMOVE ${program})
  set(compile "")
  if(pie)
    set(compile ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  word_chain_try_compile_as("${config}")
  try_compile(word_chain_probe_linked ${WORD_CHAIN_PROBES}/build-${name}
    SOURCES ${program}.cpp
    COMPILE_DEFINITIONS ${compile}
    LINK_OPTIONS ${CMAKE_REQUIRED_LINK_OPTIONS} ${ARGN}
    OUTPUT_VARIABLE log COPY_FILE ${program})
  # try_compile caches its result; a probe's result is its caller's to keep.
  set(linked ${word_chain_probe_linked})
  unset(word_chain_probe_linked CACHE)
  set(failure "")
  set(kind "")
  if(NOT linked)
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
    string(APPEND log "\nRun: ${command}\nStatus: ${status}\nOutput:\n${out}\nErrors:\n${err}\n")
    if(status MATCHES "^[1-9][0-9]*$")
      set(failure "failed when run (exit status ${status})")
    elseif(NOT status STREQUAL "0")
      # A signal's name, or why it could not be run.
      set(failure "failed when run (${status})")
    elseif(NOT out STREQUAL "x\n")
      set(failure "failed when run (it printed other than its line)")
    endif()
  endif()
  file(WRITE ${program}.log "${log}")
  set(${prefix}_PROGRAM ${program} PARENT_SCOPE)
  set(${prefix}_KIND "${kind}" PARENT_SCOPE)
  set(${prefix}_FAILURE "${failure}" PARENT_SCOPE)
endfunction()
