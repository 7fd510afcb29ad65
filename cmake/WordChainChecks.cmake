# word_chain_checks(TARGET): configure's checks, for each configuration this folder
# builds, applied to the interface library TARGET that every program links: how to
# link (WordChainLink.cmake), and so whether to compile position-independent; a strip
# that can strip that link (WordChainStrip.cmake), set as CMAKE_STRIP in the caller's
# scope; and, with BUILD_TESTING, whether the global operator new can be replaced,
# which some sanitizer runtimes (Clang's leak, thread and memory sanitizers) rule out
# by defining it themselves. In the caller's scope, WORD_CHAIN_REPLACE_NEW_EVERYWHERE
# says whether it can in every configuration, WORD_CHAIN_REPLACE_NEW_CONFIGS lists
# those where it can, and WORD_CHAIN_LINK_KIND and
# WORD_CHAIN_LINK_LOG give, for the configuration being built (generator expressions
# in a multi-config folder), the kind of link chosen and its test program's log.
#
# A request or a sanitizer in one configuration's flags changes that configuration
# only. Each configuration's answer is kept in the cache with the key of what its
# checks read (word_chain_key), and found anew only when that changes;
# configurations whose keys are the same share one answer. Configure says, every
# time, how each configuration links and why. A configuration whose test program
# is gone (its folder cleared by hand, say) is checked anew.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainLink.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainStrip.cmake)

# What it asks is whether the replacement links and runs with this configuration's
# runtime, which printing with the streams would only make slower to compile.
set(WORD_CHAIN_REPLACE_NEW_SOURCE [[
#include <cstdio>
#include <cstdlib>
#include <new>
void *operator new(std::size_t size) { return std::malloc(size ? size : 1); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
int main() { delete new int(0); std::puts("x"); }
]])

# word_chain_configurations(VAR): the configurations this folder builds. (A
# single-configuration folder with no build type builds one, named "", which a list
# can't hold: VAR is empty then.)
function(word_chain_configurations var)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(${var} ${CMAKE_CONFIGURATION_TYPES} PARENT_SCOPE)
  else()
    set(${var} "${CMAKE_BUILD_TYPE}" PARENT_SCOPE)
  endif()
endfunction()

# What every configuration's checks read, besides its own flags and the directory's
# link options: the toolchain, what try_compile passes on to the test programs and
# word_chain_try_compile_as adds (CMAKE_CONFIGURATION_TYPES aside, which only makes a
# configuration exist in the test project), and the rules' own settings.
set(WORD_CHAIN_KEY_VARIABLES
  CMAKE_TOOLCHAIN_FILE CMAKE_CXX_COMPILER CMAKE_CXX_COMPILER_ARG1 CMAKE_CXX_COMPILER_ID
  CMAKE_CXX_COMPILER_VERSION CMAKE_CXX_COMPILER_TARGET CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN
  CMAKE_SYSROOT CMAKE_SYSROOT_COMPILE CMAKE_SYSROOT_LINK CMAKE_LINKER_TYPE
  CMAKE_CROSSCOMPILING_EMULATOR CMAKE_STRIP
  CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS CMAKE_CXX_STANDARD_LIBRARIES
  CMAKE_POSITION_INDEPENDENT_CODE CMAKE_CXX_LINK_PIE_SUPPORTED CMAKE_CXX_LINK_NO_PIE_SUPPORTED
  CMAKE_LINK_SEARCH_START_STATIC CMAKE_LINK_SEARCH_END_STATIC CMAKE_CXX_STANDARD
  CMAKE_CXX_STANDARD_REQUIRED CMAKE_CXX_EXTENSIONS CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  WORD_CHAIN_STATIC BUILD_TESTING)

# word_chain_key(VAR CONFIG): the key of what CONFIG's checks read: the variables
# above and those the toolchain names in CMAKE_TRY_COMPILE_PLATFORM_VARIABLES,
# CONFIG's flags, the directory's link options, and the text of these modules, which
# say how they read them.
function(word_chain_key var config)
  string(TOUPPER "${config}" upper)
  set(key "")
  foreach(name IN LISTS WORD_CHAIN_KEY_VARIABLES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)
    if(DEFINED ${name})
      string(APPEND key "${name}=${${name}}\n")
    endif()
  endforeach()
  # By the value alone, so that configurations whose flags are the same share a key.
  foreach(name IN ITEMS CMAKE_CXX_FLAGS CMAKE_EXE_LINKER_FLAGS)
    if(DEFINED ${name}_${upper})
      string(APPEND key "${name}_<CONFIG>=${${name}_${upper}}\n")
    endif()
  endforeach()
  # Generator expressions in them may differ between configurations; then the
  # configuration's name is part of its key, and it shares no answer.
  get_directory_property(options LINK_OPTIONS)
  string(APPEND key "LINK_OPTIONS=${options}\n")
  if(options MATCHES "\\$<")
    string(APPEND key "CONFIG=${config}\n")
  endif()
  file(GLOB modules ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WordChain*.cmake)
  foreach(module IN LISTS modules)
    file(SHA256 ${module} text)
    string(APPEND key "${text}\n")
  endforeach()
  string(SHA256 key "${key}")
  set(${var} ${key} PARENT_SCOPE)
endfunction()

# _word_chain_for_each_config(VAR CONFIG VALUE): appends VALUE to VAR, for CONFIG's
# builds only in a multi-config folder.
function(_word_chain_for_each_config var config value)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(value "$<$<CONFIG:${config}>:${value}>")
  endif()
  set(${var} "${${var}}${value}" PARENT_SCOPE)
endfunction()

function(word_chain_checks target)
  # Each configuration as "-CONFIG", so that one named "" is kept.
  word_chain_configurations(configs)
  list(TRANSFORM configs PREPEND -)
  if(NOT configs)
    set(configs -)
  endif()
  set(fields ${WORD_CHAIN_LINK_FIELDS} REPLACE_NEW)
  set(found OFF)
  foreach(config IN LISTS configs)
    string(SUBSTRING "${config}" 1 -1 config)
    string(TOUPPER "${config}" upper)
    word_chain_key(key "${config}")
    set(kept "")
    set(program "")
    if(DEFINED CACHE{WORD_CHAIN_KEY_${upper}})
      set(kept $CACHE{WORD_CHAIN_KEY_${upper}})
      set(program $CACHE{WORD_CHAIN_PROGRAM_${upper}})
    endif()
    if(DEFINED checked_${key})
      foreach(field IN LISTS fields)
        set(WORD_CHAIN_${field}_${upper} "$CACHE{WORD_CHAIN_${field}_${checked_${key}}}"
          CACHE INTERNAL "")
      endforeach()
    elseif(NOT key STREQUAL kept OR NOT EXISTS "${program}")
      word_chain_link(link "${config}")
      set(link_REPLACE_NEW OFF)
      if(BUILD_TESTING)
        word_chain_probe(new replace-new "${config}" ${link_PIE} "${WORD_CHAIN_REPLACE_NEW_SOURCE}"
          ${link_OPTIONS})
        if(NOT new_FAILURE)
          set(link_REPLACE_NEW ON)
        endif()
      endif()
      foreach(field IN LISTS fields)
        set(WORD_CHAIN_${field}_${upper} "${link_${field}}" CACHE INTERNAL "")
      endforeach()
      set(found ON)
    endif()
    set(WORD_CHAIN_KEY_${upper} ${key} CACHE INTERNAL "What the checks of ${config} read")
    set(checked_${key} ${upper})
  endforeach()

  # One line for each answer, naming the configurations that share it where there
  # can be more than one.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(answers "")
  set(programs "")
  set(replace_new "")
  set(everywhere ON)
  set(kinds "")
  set(logs "")
  foreach(config IN LISTS configs)
    string(SUBSTRING "${config}" 1 -1 config)
    string(TOUPPER "${config}" upper)
    foreach(field IN LISTS fields)
      set(${field} "$CACHE{WORD_CHAIN_${field}_${upper}}")
    endforeach()
    set(compile "")
    if(PIE)
      set(compile ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    set(compile_options "")
    set(link_options "")
    _word_chain_for_each_config(compile_options "${config}" "${compile}")
    _word_chain_for_each_config(link_options "${config}" "${OPTIONS}")
    target_compile_options(${target} INTERFACE "${compile_options}")
    target_link_options(${target} INTERFACE "${link_options}")
    _word_chain_for_each_config(kinds "${config}" ${KIND})
    _word_chain_for_each_config(logs "${config}" ${PROGRAM}.log)
    list(APPEND programs ${PROGRAM})
    if(REPLACE_NEW)
      list(APPEND replace_new "${config}")
    else()
      set(everywhere OFF)
    endif()
    string(SHA256 answer "${KIND};${REASON}")
    if(NOT DEFINED sharing_${answer})
      list(APPEND answers ${answer})
      set(line_${answer} "${KIND}: ${REASON}")
    endif()
    list(APPEND sharing_${answer} "${config}")
  endforeach()
  foreach(answer IN LISTS answers)
    set(of "")
    if(multi_config)
      list(JOIN sharing_${answer} ", " of)
      set(of " of ${of}")
    endif()
    message(STATUS "word-chain: link${of}: ${line_${answer}}")
  endforeach()

  if(found OR NOT DEFINED CACHE{WORD_CHAIN_STRIP})
    word_chain_choose_strip(${programs})
  endif()
  if(NOT "$CACHE{WORD_CHAIN_STRIP}" STREQUAL "")
    message(STATUS "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
    set(CMAKE_STRIP $CACHE{WORD_CHAIN_STRIP} PARENT_SCOPE)
  elseif(NOT "$CACHE{WORD_CHAIN_STRIP_MESSAGE}" STREQUAL "")
    message(WARNING "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
  endif()
  set(WORD_CHAIN_REPLACE_NEW_EVERYWHERE ${everywhere} PARENT_SCOPE)
  set(WORD_CHAIN_REPLACE_NEW_CONFIGS ${replace_new} PARENT_SCOPE)
  set(WORD_CHAIN_LINK_KIND ${kinds} PARENT_SCOPE)
  set(WORD_CHAIN_LINK_LOG ${logs} PARENT_SCOPE)
endfunction()
