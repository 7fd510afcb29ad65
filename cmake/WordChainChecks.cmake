# word_chain_checks(TARGET): configure's checks, for each configuration this folder
# builds, applied to the interface library TARGET that every program links: how to
# link (WordChainLink.cmake), and so whether to compile position-independent; and a
# strip that can strip that link (WordChainStrip.cmake), set as CMAKE_STRIP in the
# caller's scope. In the caller's scope, WORD_CHAIN_REPLACE_NEW_EVERYWHERE says
# whether the global operator new can be replaced in every configuration (with
# BUILD_TESTING), and WORD_CHAIN_REPLACE_NEW_CONFIGS lists those where it can. TARGET's
# properties WORD_CHAIN_LINK_KIND and WORD_CHAIN_LINK_LOG give, for the configuration
# being built (generator expressions in a multi-config folder), the kind of link
# chosen and its test program's log.
#
# Each configuration's answer is kept in the cache under the key of what decides it
# (word_chain_key), and found anew only when that changes; configurations whose keys
# are the same share one answer. Its kind is WORD_CHAIN_LINK_KIND_<CONFIG> (<CONFIG>
# in upper case, empty for a folder with no build type). Configure says, every time,
# how each configuration links and why. Inside a larger project, the checks run again
# once its configure ends, for what it set after adding word-chain (a
# check_pie_supported() that completes the PIE policy, say).

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainLink.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/WordChainStrip.cmake)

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

# word_chain_key(VAR CONFIG): the key of CONFIG's answer: the inputs
# (WORD_CHAIN_LINK_INPUTS) as CONFIG has them, the directory's link options, and the
# text of these modules and the test programs, which say how they are read. Of
# CONFIG's own flags, options that can't change how a program links (-O..., -g...,
# -D..., -U...) are left out, so that Debug, Release and the like share a key.
function(word_chain_key var config)
  string(TOUPPER "${config}" upper)
  word_chain_inputs(names "${config}")
  word_chain_inputs(own "<CONFIG>")
  set(key "")
  foreach(name IN LISTS names)
    list(POP_FRONT own generic)
    if(DEFINED ${name})
      set(value "${${name}}")
      if(NOT name STREQUAL generic)
        word_chain_arguments(value "${value}" "^-[OgDU]")
      endif()
      string(APPEND key "${generic}=${value}\n")
    endif()
  endforeach()
  # Generator expressions in them may differ between configurations; then the
  # configuration's name is part of its key, and it shares no answer.
  get_directory_property(options DIRECTORY ${WORD_CHAIN_DIR} LINK_OPTIONS)
  string(APPEND key "LINK_OPTIONS=${options}\n")
  if(options MATCHES "\\$<")
    string(APPEND key "CONFIG=${config}\n")
  endif()
  # By name: a glob would read the source folder's path as a pattern.
  foreach(module IN ITEMS WordChainChecks.cmake WordChainElf.cmake WordChainLink.cmake
      WordChainProbe.cmake WordChainStrip.cmake probes/CMakeLists.txt probes/launch.sh
      probes/probe.cpp probes/replace-new.cpp)
    file(SHA256 ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${module} text)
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

# _word_chain_decide(TARGET SAY): decides each configuration whose key changed, and
# applies every answer to TARGET; says each answer where SAY is true.
function(_word_chain_decide target say)
  set(WORD_CHAIN_READELF ${CMAKE_READELF})
  # Each configuration as "-CONFIG", so that one named "" is kept.
  word_chain_configurations(configs)
  list(TRANSFORM configs PREPEND -)
  if(NOT configs)
    set(configs -)
  endif()
  set(found OFF)
  foreach(config IN LISTS configs)
    string(SUBSTRING "${config}" 1 -1 config)
    string(TOUPPER "${config}" upper)
    word_chain_key(key "${config}")
    set(kept "")
    set(program "")
    if(DEFINED CACHE{WORD_CHAIN_LINK_KEY_${upper}})
      set(kept $CACHE{WORD_CHAIN_LINK_KEY_${upper}})
      set(program "$CACHE{WORD_CHAIN_LINK_PROGRAM_${upper}}")
    endif()
    if(DEFINED checked_${key})
      foreach(field IN LISTS WORD_CHAIN_LINK_FIELDS)
        set(WORD_CHAIN_LINK_${field}_${upper} "$CACHE{WORD_CHAIN_LINK_${field}_${checked_${key}}}"
          CACHE INTERNAL "")
      endforeach()
    elseif(NOT key STREQUAL kept OR NOT EXISTS "${program}")
      # A folder for each answer, named for its key, so that no answer's programs and
      # logs are another's, whatever the configuration's name.
      string(SUBSTRING ${key} 0 16 folder)
      word_chain_link(link "${config}" ${folder})
      foreach(field IN LISTS WORD_CHAIN_LINK_FIELDS)
        set(WORD_CHAIN_LINK_${field}_${upper} "${link_${field}}" CACHE INTERNAL "")
      endforeach()
      set(found ON)
    endif()
    set(WORD_CHAIN_LINK_KEY_${upper} ${key} CACHE INTERNAL "What decides the link of ${config}")
    set(checked_${key} ${upper})
  endforeach()
  # The folders of answers no configuration has any more, as the cache lists those
  # made (a glob would read the build folder's path as a pattern).
  set(kept "")
  foreach(config IN LISTS configs)
    string(SUBSTRING "${config}" 1 -1 config)
    string(TOUPPER "${config}" upper)
    string(SUBSTRING "$CACHE{WORD_CHAIN_LINK_KEY_${upper}}" 0 16 folder)
    list(APPEND kept ${folder})
  endforeach()
  set(made "")
  if(DEFINED CACHE{WORD_CHAIN_PROBE_FOLDERS})
    set(made $CACHE{WORD_CHAIN_PROBE_FOLDERS})
  endif()
  foreach(folder IN LISTS made)
    if(NOT folder IN_LIST kept AND folder MATCHES "^[0-9a-f]+$")
      file(REMOVE_RECURSE ${WORD_CHAIN_PROBES}/${folder})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES kept)
  set(WORD_CHAIN_PROBE_FOLDERS "${kept}" CACHE INTERNAL "The probes' folders")

  # One line for each answer, naming the configurations that share it where there
  # can be more than one.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  foreach(property IN ITEMS INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS
      WORD_CHAIN_LINK_KIND WORD_CHAIN_LINK_LOG)
    set(${property} "")
  endforeach()
  set(answers "")
  set(programs "")
  set(replace_new "")
  set(everywhere ON)
  foreach(config IN LISTS configs)
    string(SUBSTRING "${config}" 1 -1 config)
    string(TOUPPER "${config}" upper)
    foreach(field IN LISTS WORD_CHAIN_LINK_FIELDS)
      set(${field} "$CACHE{WORD_CHAIN_LINK_${field}_${upper}}")
    endforeach()
    set(compile "")
    if(PIE)
      set(compile ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    endif()
    _word_chain_for_each_config(INTERFACE_COMPILE_OPTIONS "${config}" "${compile}")
    _word_chain_for_each_config(INTERFACE_LINK_OPTIONS "${config}" "${OPTIONS}")
    _word_chain_for_each_config(WORD_CHAIN_LINK_KIND "${config}" ${KIND})
    _word_chain_for_each_config(WORD_CHAIN_LINK_LOG "${config}" ${PROGRAM}.log)
    list(APPEND programs ${PROGRAM})
    if(REPLACE_NEW)
      list(APPEND replace_new "${config}")
    else()
      set(everywhere OFF)
    endif()
    # The one documented result: the kind each configuration links.
    set(WORD_CHAIN_LINK_KIND_${upper} ${KIND} CACHE INTERNAL "How ${config} links")
    string(SHA256 answer "${KIND};${REASON}")
    if(NOT DEFINED sharing_${answer})
      list(APPEND answers ${answer})
      set(line_${answer} "${KIND}: ${REASON}")
    endif()
    list(APPEND sharing_${answer} "${config}")
  endforeach()
  foreach(property IN ITEMS INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS
      WORD_CHAIN_LINK_KIND WORD_CHAIN_LINK_LOG)
    set_property(TARGET ${target} PROPERTY ${property} "${${property}}")
  endforeach()
  foreach(answer IN LISTS answers)
    if(NOT say)
      break()
    endif()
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
  set(WORD_CHAIN_REPLACE_NEW_EVERYWHERE ${everywhere} PARENT_SCOPE)
  set(WORD_CHAIN_REPLACE_NEW_CONFIGS ${replace_new} PARENT_SCOPE)
endfunction()

# _word_chain_decide_late(TARGET DIR): at the end of the top-level configure, the
# checks again with what DIR, word-chain's folder, then holds.
function(_word_chain_decide_late target dir)
  set(WORD_CHAIN_DIR ${dir})
  # The modules' own variables, set where they were included.
  foreach(name IN ITEMS WORD_CHAIN_LINK_INPUTS WORD_CHAIN_LINK_FIELDS WORD_CHAIN_PROBES)
    get_directory_property(${name} DIRECTORY ${dir} DEFINITION ${name})
  endforeach()
  word_chain_configurations(configs)
  list(APPEND configs "")
  foreach(config IN LISTS configs)
    word_chain_inputs(names "${config}")
    # And what the rules read of the compiler, which a parent of other languages lacks.
    foreach(name IN LISTS names ITEMS CMAKE_CXX_COMPILE_OPTIONS_PIE CMAKE_CXX_LINK_OPTIONS_PIE
        CMAKE_CXX_LINK_OPTIONS_NO_PIE)
      get_directory_property(value DIRECTORY ${dir} DEFINITION ${name})
      if(value STREQUAL "")
        unset(${name})
      else()
        set(${name} "${value}")
      endif()
    endforeach()
  endforeach()
  _word_chain_decide(${target} ON)
endfunction()

function(word_chain_checks target)
  if(NOT CMAKE_READELF OR NOT EXISTS "${CMAKE_READELF}")
    message(FATAL_ERROR "word-chain: readelf: not found (${CMAKE_READELF}); install binutils "
      "(or llvm, for llvm-readelf), or name one with -DCMAKE_READELF=PATH")
  endif()
  set(WORD_CHAIN_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  # Inside a larger project, what is said is the answer once its configure ends.
  string(COMPARE EQUAL "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}" top_level)
  _word_chain_decide(${target} ${top_level})
  if(NOT top_level)
    # A deferred call's arguments are read when it runs, so given as they are now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
      CALL _word_chain_decide_late [[${target}]] [[${CMAKE_CURRENT_SOURCE_DIR}]])")
  endif()
  if(NOT "$CACHE{WORD_CHAIN_STRIP}" STREQUAL "")
    message(STATUS "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
    set(CMAKE_STRIP $CACHE{WORD_CHAIN_STRIP} PARENT_SCOPE)
  elseif(NOT "$CACHE{WORD_CHAIN_STRIP_MESSAGE}" STREQUAL "")
    message(WARNING "$CACHE{WORD_CHAIN_STRIP_MESSAGE}")
  endif()
  set(WORD_CHAIN_REPLACE_NEW_EVERYWHERE ${WORD_CHAIN_REPLACE_NEW_EVERYWHERE} PARENT_SCOPE)
  set(WORD_CHAIN_REPLACE_NEW_CONFIGS ${WORD_CHAIN_REPLACE_NEW_CONFIGS} PARENT_SCOPE)
endfunction()
