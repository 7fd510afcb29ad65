# Run by CPack after it makes a package, before it copies it out and sums it.
#
# CPack's archive takes the packer's owner, umask, clock and directory order, so the
# staged tree is packed again: entries in name order, owned by 0/0, folders and
# programs 0755, other files 0644, every time SOURCE_DATE_EPOCH or else the release
# date, and gzip storing no name or time. Then a package without the program, its
# manual page or the licence must not pass for a release (CPack's own file matching
# can miss files and still pack the rest, as it does under a build path holding
# brackets).
set(refused "")
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(mtime "${CPACK_WORD_CHAIN_RELEASE_DATE}T00:00:00Z")
elseif("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(mtime @$ENV{SOURCE_DATE_EPOCH})
else()
  set(refused "SOURCE_DATE_EPOCH is not a count of seconds: $ENV{SOURCE_DATE_EPOCH}")
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${package}" NAME)
  # Gone from both places, so that no incomplete package is left to be taken for one.
  # Each path quoted, as an argument of its own: a list would split one holding ";".
  set(copy "${CPACK_PACKAGE_DIRECTORY}/${name}")
  # CPack would write through a link at either name, onto whatever it names; the
  # link is not ours to remove.
  foreach(file IN ITEMS "${copy}" "${copy}.sha256")
    if(IS_SYMLINK "${file}")
      file(REMOVE "${package}")
      message(FATAL_ERROR "word-chain: cpack: ${file} is a link, which cpack would write "
        "through; remove it; no package made")
    endif()
  endforeach()
  # CPack writes the copy and its sum into files that are there: another name for
  # one of them (a hard link) would be overwritten. Removed, they are made anew.
  file(REMOVE "${copy}" "${copy}.sha256")
  if(refused)
    file(REMOVE "${package}")
    message(FATAL_ERROR "word-chain: cpack: ${refused}; no package made")
  endif()

  execute_process(
    COMMAND tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
      --mode=u=rwX,go=rX "--mtime=${mtime}" --file=-
      -C "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_PACKAGE_FILE_NAME}"
    COMMAND gzip -9 -n
    OUTPUT_FILE "${package}.part" RESULTS_VARIABLE statuses)
  if(NOT statuses MATCHES "^0;0$")
    file(REMOVE "${package}.part" "${package}" "${copy}" "${copy}.sha256")
    message(FATAL_ERROR "word-chain: cpack: packing ${name} again with GNU tar and gzip "
      "failed (statuses: ${statuses}); no package made")
  endif()
  file(RENAME "${package}.part" "${package}")

  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${package}"
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  # Where the install put them: the packaging prefix, then the install folders.
  set(prefix "")
  if(DEFINED CPACK_PACKAGING_INSTALL_PREFIX)
    string(REGEX REPLACE "^/+|/+$" "" prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
  endif()
  if(NOT prefix STREQUAL "")
    string(APPEND prefix /)
  endif()
  list(GET CPACK_WORD_CHAIN_DESTINATIONS 0 bin)
  list(GET CPACK_WORD_CHAIN_DESTINATIONS 1 man)
  list(GET CPACK_WORD_CHAIN_DESTINATIONS 2 doc)
  set(missing "")
  foreach(file IN ITEMS "${prefix}${bin}/word-chain" "${prefix}${man}/man1/word-chain.1"
      "${prefix}${doc}/LICENSE")
    string(FIND "\n${listing}" "\n${CPACK_PACKAGE_FILE_NAME}/${file}\n" at)
    if(NOT status EQUAL 0 OR at EQUAL -1)
      list(APPEND missing "${file}")
    endif()
  endforeach()
  if(missing)
    file(REMOVE "${package}" "${copy}" "${copy}.sha256")
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "word-chain: cpack: ${name} lacks ${missing}; no package made")
  endif()
endforeach()
