# Configure's test programs: small C++ sources built as the build's own programs are,
# and run where they can be; the compiler command they are built with, for querying
# the compiler the same way; and a key that says when a result found with them must
# be found anew.
#
# try_compile builds with the compiler and its own arguments (CXX="ccache g++"), the
# target and sysroot, and the compile flags of CMAKE_TRY_COMPILE_CONFIGURATION, but
# of the linker flags only the common ones; the linker flags of that configuration
# are passed on here. So every test program, CMake's own checks included, is linked
# as the build's programs are in that configuration.

include_guard(GLOBAL)

# The configuration test programs are built in: the one that is built, or a
# multi-config folder's default (CMAKE_DEFAULT_BUILD_TYPE).
if(NOT CMAKE_TRY_COMPILE_CONFIGURATION)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_DEFAULT_BUILD_TYPE})
  else()
    set(CMAKE_TRY_COMPILE_CONFIGURATION ${CMAKE_BUILD_TYPE})
  endif()
endif()
string(TOUPPER "${CMAKE_TRY_COMPILE_CONFIGURATION}" WORD_CHAIN_PROBE_CONFIG)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  CMAKE_EXE_LINKER_FLAGS_${WORD_CHAIN_PROBE_CONFIG})

set(WORD_CHAIN_PROBES ${CMAKE_BINARY_DIR}/CMakeFiles/word-chain-probes)
# The test program, unless a probe needs more: it prints as the build's programs do.
set(WORD_CHAIN_PROBE_SOURCE [[
#include <iostream>
int main() { std::cout << "x" << std::endl; }
]])

# word_chain_probe(FAILURE NAME SOURCE [OPTION...]): builds SOURCE (C++ text, a
# program that prints "x" and a newline) as ${WORD_CHAIN_PROBES}/NAME, compiled
# position-independent where the build is or OPTION asks for a static PIE, and linked
# with OPTION...; then runs it where it can run here (natively, or through a cross
# build's emulator). FAILURE is empty where it linked and printed its line, and says
# otherwise how it failed ("failed to link", "failed when run (...)"). NAME.log beside
# the program holds the compiler's output and the run's.
function(word_chain_probe failure_var name source)
  set(dir ${WORD_CHAIN_PROBES})
  file(CONFIGURE OUTPUT ${dir}/${name}.cpp CONTENT "${source}" @ONLY)
  file(REMOVE ${dir}/${name})
  set(pie "")
  if(CMAKE_POSITION_INDEPENDENT_CODE OR "-static-pie" IN_LIST ARGN)
    set(pie ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  try_compile(word_chain_probe_linked ${dir}/build-${name} SOURCES ${dir}/${name}.cpp
    COMPILE_DEFINITIONS ${pie}
    LINK_OPTIONS ${ARGN}
    OUTPUT_VARIABLE log COPY_FILE ${dir}/${name})
  # try_compile caches its result; a probe's result is its caller's to keep.
  set(linked ${word_chain_probe_linked})
  unset(word_chain_probe_linked CACHE)
  set(failure "")
  if(NOT linked)
    set(failure "failed to link")
  elseif(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    set(run ${dir}/${name})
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
  file(WRITE ${dir}/${name}.log "${log}")
  set(${failure_var} "${failure}" PARENT_SCOPE)
endfunction()

# word_chain_compiler(VAR): the command the test programs are compiled and linked
# with, for asking the compiler what they would get: the compiler with its own
# arguments, the target and sysroot, and the compile and linker flags of their
# configuration, as a list of arguments.
function(word_chain_compiler var)
  separate_arguments(command UNIX_COMMAND "${CMAKE_CXX_COMPILER_ARG1}")
  list(PREPEND command ${CMAKE_CXX_COMPILER})
  if(CMAKE_CXX_COMPILER_TARGET)
    list(APPEND command ${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET})
  endif()
  if(CMAKE_SYSROOT)
    list(APPEND command ${CMAKE_CXX_COMPILE_OPTIONS_SYSROOT}${CMAKE_SYSROOT})
  endif()
  word_chain_build_flags(flags ${CMAKE_TRY_COMPILE_CONFIGURATION})
  set(${var} ${command} ${flags} PARENT_SCOPE)
endfunction()

# word_chain_build_flags(VAR [CONFIG...]): the common compile and linker flags and
# those of each CONFIG, by default of every configuration, as a list of arguments.
function(word_chain_build_flags var)
  set(configs ${ARGN})
  if(NOT configs)
    set(configs ${CMAKE_BUILD_TYPE} ${CMAKE_CONFIGURATION_TYPES})
  endif()
  set(flags ${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS})
  foreach(config IN LISTS configs)
    string(TOUPPER "${config}" config)
    list(APPEND flags ${CMAKE_CXX_FLAGS_${config}} ${CMAKE_EXE_LINKER_FLAGS_${config}})
  endforeach()
  list(JOIN flags " " flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${var} ${flags} PARENT_SCOPE)
endfunction()

# word_chain_probe_key(VAR [INPUT...]): VAR names the compiler and every flag a probe
# reads, with INPUT...; a cached result found under another key is stale.
function(word_chain_probe_key var)
  word_chain_build_flags(flags)
  set(key ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ARG1} ${CMAKE_CXX_COMPILER_ID}
    ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_COMPILER_TARGET} ${CMAKE_SYSROOT}
    ${CMAKE_CROSSCOMPILING_EMULATOR} ${CMAKE_TRY_COMPILE_CONFIGURATION}
    ${CMAKE_POSITION_INDEPENDENT_CODE} ${flags} ${ARGN})
  string(SHA256 key "${key}")
  set(${var} ${key} PARENT_SCOPE)
endfunction()
