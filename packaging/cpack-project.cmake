# Read by CPack for every package. The source package is git archive's work (the dist
# target), not a copy of whatever lies in the source folder.
if(CPACK_INSTALLED_DIRECTORIES)
  message(FATAL_ERROR "word-chain: cpack: make the source package with "
    "`cmake --build ${CPACK_PACKAGE_DIRECTORY} --target dist`")
endif()
# The package is packed again as a tarball (post-build.cmake): no other generator.
if(NOT CPACK_GENERATOR STREQUAL "TGZ")
  message(FATAL_ERROR "word-chain: cpack: the package is a TGZ; ${CPACK_GENERATOR} is not made")
endif()
# Where cpack would install onto this machine, or write through a link: an install
# folder that is absolute (CPack itself refuses those too), an install folder or the
# packaging prefix that holds a ".." (joined to the staging folder, it climbs out), a
# package name that is a path, or a staging folder that is a link.
foreach(destination IN LISTS CPACK_WORD_CHAIN_DESTINATIONS CPACK_PACKAGING_INSTALL_PREFIX)
  set(absolute OFF)
  if(IS_ABSOLUTE "${destination}" AND NOT destination STREQUAL "${CPACK_PACKAGING_INSTALL_PREFIX}")
    set(absolute ON)
  endif()
  if(absolute OR "/${destination}/" MATCHES "/\\.\\./")
    message(FATAL_ERROR "word-chain: cpack: the install folder ${destination} may lie outside "
      "the package, where cpack would write onto this machine; no package made")
  endif()
endforeach()
if(CPACK_PACKAGE_FILE_NAME MATCHES "/")
  message(FATAL_ERROR "word-chain: cpack: the package name ${CPACK_PACKAGE_FILE_NAME} is a "
    "path, where cpack would write outside the build folder; no package made")
endif()
if(IS_SYMLINK "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages")
  message(FATAL_ERROR "word-chain: cpack: ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages is a "
    "link, which cpack would write through; remove it; no package made")
endif()
