# Configure's test programs: small C++ sources built as a configuration's programs
# are, and run where they can be; the flags of a configuration, in the order the
# compiler reads them; the compiler command, for querying the compiler the same way;
# and the key that says when what was found with them must be found anew.
#
# try_compile builds with the compiler and its own arguments (CXX="ccache g++"), the
# target and sysroot, and the compile flags of CMAKE_TRY_COMPILE_CONFIGURATION, but
# of the linker flags only the common ones; that configuration's linker flags are
# passed on here. So every test program, CMake's own checks included, is linked as
# that configuration's programs are.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainElf.cmake)

set(WORD_CHAIN_PROBES ${CMAKE_BINARY_DIR}/CMakeFiles/word-chain-probes)
# The test program, unless a probe needs more: it prints as the build's programs do.
set(WORD_CHAIN_PROBE_SOURCE [[
#include <iostream>
int main() { std::cout << "x" << std::endl; }
]])

# word_chain_configurations(VAR): the configurations this folder builds.
function(word_chain_configurations var)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(${var} ${CMAKE_CONFIGURATION_TYPES} PARENT_SCOPE)
  else()
    set(${var} ${CMAKE_BUILD_TYPE} PARENT_SCOPE)
  endif()
endfunction()

# word_chain_build_flags(VAR CONFIG): the flags a program of CONFIG is linked with,
# as a list of arguments in the compiler's order: the compile flags, then the linker
# flags, the common ones before CONFIG's.
function(word_chain_build_flags var config)
  string(TOUPPER "${config}" config)
  set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}} ${CMAKE_EXE_LINKER_FLAGS}")
  string(APPEND flags " ${CMAKE_EXE_LINKER_FLAGS_${config}}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${var} ${flags} PARENT_SCOPE)
endfunction()

# word_chain_compiler(VAR CONFIG): the command CONFIG's test programs are built with,
# for asking the compiler what they would get: the compiler with its own arguments,
# the target and sysroot, and CONFIG's flags, as a list of arguments.
function(word_chain_compiler var config)
  separate_arguments(command UNIX_COMMAND "${CMAKE_CXX_COMPILER_ARG1}")
  list(PREPEND command ${CMAKE_CXX_COMPILER})
  if(CMAKE_CXX_COMPILER_TARGET)
    list(APPEND command ${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET})
  endif()
  if(CMAKE_SYSROOT)
    list(APPEND command ${CMAKE_CXX_COMPILE_OPTIONS_SYSROOT}${CMAKE_SYSROOT})
  endif()
  word_chain_build_flags(flags "${config}")
  set(${var} ${command} ${flags} PARENT_SCOPE)
endfunction()

# word_chain_key(VAR CONFIG [INPUT...]): what the checks of CONFIG read: the compiler,
# CONFIG's flags, INPUT..., and the text of these modules, which say how they read
# it; a result found under another key is stale.
function(word_chain_key var config)
  word_chain_build_flags(flags "${config}")
  file(GLOB modules ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WordChain*.cmake)
  set(key ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ARG1} ${CMAKE_CXX_COMPILER_ID}
    ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_COMPILER_TARGET} ${CMAKE_SYSROOT}
    ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_STRIP} ${flags} ${ARGN})
  foreach(module IN LISTS modules)
    file(SHA256 ${module} text)
    list(APPEND key ${text})
  endforeach()
  string(SHA256 key "${key}")
  set(${var} ${key} PARENT_SCOPE)
endfunction()

# word_chain_try_configuration(CONFIG): in the caller's scope, makes try_compile, and
# so CMake's own checks, build as CONFIG's programs are: with CONFIG's linker flags,
# in a project that has CONFIG (a multi-config generator's test project has only its
# default configurations otherwise).
macro(word_chain_try_configuration config)
  set(CMAKE_TRY_COMPILE_CONFIGURATION ${config})
  string(TOUPPER "${config}" _word_chain_config)
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
    CMAKE_EXE_LINKER_FLAGS_${_word_chain_config} CMAKE_CONFIGURATION_TYPES)
endmacro()

# word_chain_probe(PREFIX NAME CONFIG PIE SOURCE [OPTION...]): builds SOURCE (C++ text,
# a program that prints "x" and a newline) as ${WORD_CHAIN_PROBES}/NAME, as CONFIG's
# programs are, compiled position-independent where PIE is true, and linked with
# OPTION...; reads how it is linked from its headers; then runs it where it can run
# here (natively, or through a cross build's emulator). Sets PREFIX_PROGRAM to the
# program, PREFIX_KIND to how it is linked, and PREFIX_FAILURE: empty where it linked,
# can start and printed its line where run, and otherwise how it failed ("failed to
# link", "can't start: ...", "failed when run (...)"). NAME.log beside the program
# holds the compiler's output and the run's.
function(word_chain_probe prefix name config pie source)
  set(dir ${WORD_CHAIN_PROBES})
  set(program ${dir}/${name})
  file(CONFIGURE OUTPUT ${program}.cpp CONTENT "${source}" @ONLY)
  file(REMOVE ${program})
  set(compile "")
  if(pie)
    set(compile ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  word_chain_try_configuration(${config})
  try_compile(word_chain_probe_linked ${dir}/build-${name} SOURCES ${program}.cpp
    COMPILE_DEFINITIONS ${compile}
    LINK_OPTIONS ${ARGN}
    OUTPUT_VARIABLE log COPY_FILE ${program})
  # try_compile caches its result; a probe's result is its caller's to keep.
  set(linked ${word_chain_probe_linked})
  unset(word_chain_probe_linked CACHE)
  set(failure "")
  set(kind "")
  if(NOT linked)
    set(failure "failed to link")
  else()
    word_chain_elf_kind(kind ${program})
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
