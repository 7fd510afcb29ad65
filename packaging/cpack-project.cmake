# Read by CPack for every package. The source package is git archive's work (the dist
# target), not a copy of whatever lies in the source folder.
if(CPACK_INSTALLED_DIRECTORIES)
  message(FATAL_ERROR "word-chain: cpack: make the source package with "
    "`cmake --build ${CPACK_PACKAGE_DIRECTORY} --target dist`")
endif()
# An install folder that climbs out of the package's with ".." would have cpack
# install onto this machine; CPack itself refuses only an absolute one.
foreach(destination IN LISTS CPACK_WORD_CHAIN_DESTINATIONS)
  cmake_path(SET normal NORMALIZE "${destination}")
  if(IS_ABSOLUTE "${destination}" OR normal MATCHES "^\\.\\.(/|$)")
    message(FATAL_ERROR "word-chain: cpack: the install folder ${destination} lies outside "
      "the package, where cpack would write onto this machine; no package made")
  endif()
endforeach()
