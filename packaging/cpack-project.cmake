# Read by CPack for every package. The source package is git archive's work (the dist
# target), not a copy of whatever lies in the source folder.
if(CPACK_INSTALLED_DIRECTORIES)
  message(FATAL_ERROR "word-chain: cpack: make the source package with "
    "`cmake --build ${CPACK_PACKAGE_DIRECTORY} --target dist`")
endif()
