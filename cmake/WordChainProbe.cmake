# Configure's test programs: small C++ sources compiled and linked as the build's own
# programs are, and a key that says when a result found with them must be found anew.

set(WORD_CHAIN_PROBES ${CMAKE_BINARY_DIR}/CMakeFiles/word-chain-probes)

# word_chain_probe(RESULT NAME SOURCE [OPTION...]): compiles SOURCE (C++ text) with
# the build's flags, position-independent where the build is or OPTION asks for a
# static PIE, and links it with OPTION...; RESULT is true if that worked. The
# program is ${WORD_CHAIN_PROBES}/NAME, the compiler's output NAME.log beside it.
function(word_chain_probe result name source)
  set(dir ${WORD_CHAIN_PROBES})
  file(CONFIGURE OUTPUT ${dir}/${name}.cpp CONTENT "${source}" @ONLY)
  file(REMOVE ${dir}/${name})
  set(pie "")
  if(CMAKE_POSITION_INDEPENDENT_CODE OR "-static-pie" IN_LIST ARGN)
    set(pie ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
  endif()
  try_compile(word_chain_probe_result ${dir}/build-${name} SOURCES ${dir}/${name}.cpp
    COMPILE_DEFINITIONS ${pie}
    LINK_OPTIONS ${ARGN}
    OUTPUT_VARIABLE log COPY_FILE ${dir}/${name})
  # try_compile caches its result; a probe's result is its caller's to keep.
  set(${result} ${word_chain_probe_result} PARENT_SCOPE)
  unset(word_chain_probe_result CACHE)
  file(WRITE ${dir}/${name}.log "${log}")
endfunction()

# word_chain_build_flags(VAR): the compile and linker flags of every configuration,
# not only the common ones, as a list of arguments.
function(word_chain_build_flags var)
  set(flags ${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS})
  foreach(config IN LISTS CMAKE_BUILD_TYPE CMAKE_CONFIGURATION_TYPES)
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
  set(key ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}
    ${CMAKE_CXX_COMPILER_TARGET} ${CMAKE_SYSROOT} ${CMAKE_CROSSCOMPILING_EMULATOR}
    ${CMAKE_TRY_COMPILE_CONFIGURATION} ${CMAKE_POSITION_INDEPENDENT_CODE} ${flags} ${ARGN})
  string(SHA256 key "${key}")
  set(${var} ${key} PARENT_SCOPE)
endfunction()
