# Run by CPack after it makes a package: a package without the program or its manual
# page must not pass for a release (CPack's own file matching can miss files and
# still pack the rest, as it does under a build path holding brackets).
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${package}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  set(missing "")
  foreach(file bin/word-chain share/man/man1/word-chain.1)
    string(FIND "\n${listing}" "\n${CPACK_PACKAGE_FILE_NAME}/${file}\n" at)
    if(NOT status EQUAL 0 OR at EQUAL -1)
      list(APPEND missing ${file})
    endif()
  endforeach()
  if(missing)
    # Gone from both places, so that no incomplete package is left to be taken for one.
    get_filename_component(name ${package} NAME)
    file(REMOVE ${package} ${CPACK_PACKAGE_DIRECTORY}/${name}
      ${CPACK_PACKAGE_DIRECTORY}/${name}.sha256)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "word-chain: cpack: ${name} lacks ${missing}; no package made")
  endif()
endforeach()
