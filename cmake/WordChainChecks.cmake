# word_chain_checks(TARGET): configure's checks, for each configuration this folder
# builds, applied to the interface library TARGET that every program links: how to
# link (WordChainLink.cmake), and so whether to compile position-independent; a strip
# that can strip that link (WordChainStrip.cmake), set as CMAKE_STRIP in the caller's
# scope; and, with BUILD_TESTING, whether the global operator new can be replaced,
# which some sanitizer runtimes (Clang's leak, thread and memory sanitizers) rule out
# by defining it themselves: WORD_CHAIN_REPLACE_NEW_CONFIGS in the caller's scope
# lists the configurations where it can.
#
# A request or a sanitizer in one configuration's flags changes that configuration
# only. Configurations whose checks read the same (word_chain_key) share one answer;
# the answers are kept in the cache under one key of them all, and found anew only
# when it changes. Configure says, every time, how each configuration links and why.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainLink.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainStrip.cmake)

set(WORD_CHAIN_REPLACE_NEW_SOURCE [[
#include <cstdlib>
#include <iostream>
#include <new>
void *operator new(std::size_t size) { return std::malloc(size ? size : 1); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
int main() { delete new int(0); std::cout << "x" << std::endl; }
]])

# What a configuration's checks keep, each as WORD_CHAIN_<FIELD>_<CONFIG>.
set(WORD_CHAIN_CHECKED LINK_KIND LINK_OPTIONS LINK_PIE LINK_REASON LINK_PROGRAM REPLACE_NEW)

function(word_chain_checks target)
  word_chain_configurations(configs)
  set(keys "")
  foreach(config IN LISTS configs)
    word_chain_key(key "${config}" ${WORD_CHAIN_STATIC} ${BUILD_TESTING})
    list(APPEND keys ${key})
  endforeach()
  string(SHA256 all "${configs};${keys}")

  if(NOT all STREQUAL "$CACHE{WORD_CHAIN_CHECKS_KEY}")
    set(programs "")
    foreach(config key IN ZIP_LISTS configs keys)
      string(TOUPPER "${config}" upper)
      if(DEFINED checked_${key})
        foreach(field IN LISTS WORD_CHAIN_CHECKED)
          set(WORD_CHAIN_${field}_${upper} "$CACHE{WORD_CHAIN_${field}_${checked_${key}}}"
            CACHE INTERNAL "")
        endforeach()
        continue()
      endif()
      word_chain_link(${config})
      list(APPEND programs $CACHE{WORD_CHAIN_LINK_PROGRAM_${upper}})
      set(replaced OFF)
      if(BUILD_TESTING)
        word_chain_probe(new ${config}-replace-new "${config}"
          $CACHE{WORD_CHAIN_LINK_PIE_${upper}} "${WORD_CHAIN_REPLACE_NEW_SOURCE}"
          $CACHE{WORD_CHAIN_LINK_OPTIONS_${upper}})
        if(NOT new_FAILURE)
          set(replaced ON)
        endif()
      endif()
      set(WORD_CHAIN_REPLACE_NEW_${upper} ${replaced} CACHE INTERNAL "")
      set(checked_${key} ${upper})
    endforeach()
    word_chain_choose_strip(${programs})
    set(WORD_CHAIN_CHECKS_KEY ${all} CACHE INTERNAL "Inputs of configure's checks")
  endif()

  # One line for each answer, naming the configurations that share it where there
  # can be more than one.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(said "")
  set(replace_new "")
  foreach(config IN LISTS configs)
    string(TOUPPER "${config}" upper)
    set(kind $CACHE{WORD_CHAIN_LINK_KIND_${upper}})
    set(options "$CACHE{WORD_CHAIN_LINK_OPTIONS_${upper}}")
    set(reason "$CACHE{WORD_CHAIN_LINK_REASON_${upper}}")
    if($CACHE{WORD_CHAIN_REPLACE_NEW_${upper}})
      list(APPEND replace_new ${config})
    endif()
    set(compile "")
    if($CACHE{WORD_CHAIN_LINK_PIE_${upper}})
      set(compile ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    if(multi_config)
      set(compile "$<$<CONFIG:${config}>:${compile}>")
      set(options "$<$<CONFIG:${config}>:${options}>")
    endif()
    target_compile_options(${target} INTERFACE "${compile}")
    target_link_options(${target} INTERFACE "${options}")
    string(SHA256 answer "${kind};${reason}")
    if(NOT DEFINED sharing_${answer})
      list(APPEND said ${answer})
      set(line_${answer} "${kind}: ${reason}")
    endif()
    list(APPEND sharing_${answer} ${config})
  endforeach()
  foreach(answer IN LISTS said)
    set(of "")
    if(multi_config)
      list(JOIN sharing_${answer} ", " of)
      set(of " of ${of}")
    endif()
    message(STATUS "word-chain: link${of}: ${line_${answer}}")
  endforeach()

  if(NOT "$CACHE{WORD_CHAIN_STRIP}" STREQUAL "")
    message(STATUS "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
    set(CMAKE_STRIP $CACHE{WORD_CHAIN_STRIP} PARENT_SCOPE)
  elseif(NOT "$CACHE{WORD_CHAIN_STRIP_MESSAGE}" STREQUAL "")
    message(WARNING "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
  endif()
  set(WORD_CHAIN_REPLACE_NEW_CONFIGS ${replace_new} PARENT_SCOPE)
endfunction()
