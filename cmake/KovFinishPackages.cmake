# Run by cpack after it made the Debian packages (CPACK_POST_BUILD_SCRIPTS, set
# in cmake/KovPackaging.cmake): gives each package its Debian form with
# cmake/kov-finish-deb (version, Multi-Arch, stripped binaries and static
# libraries, md5sums, the -dbgsym package). CPack copies each package into
# its output directory afterwards; the -dbgsym packages are written there
# directly. A package that cannot be finished
# fails the packaging, and no half-finished file is left in its place.
foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package_file MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(COMMAND dpkg-deb -f "${package_file}" Package
                  OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "KovFinishPackages: cannot read ${package_file}")
  endif()
  list(FIND CPACK_KOV_PACKAGES "${name}" index)
  if(index LESS 0)
    message(FATAL_ERROR "KovFinishPackages: ${package_file} is package '${name}', not one of ${CPACK_KOV_PACKAGES}")
  endif()
  list(GET CPACK_KOV_VERSIONS ${index} version)
  list(GET CPACK_KOV_MULTIARCH ${index} multiarch)
  execute_process(COMMAND "${CPACK_KOV_FINISH_DEB}" "${package_file}" "${version}" "${multiarch}"
                          "${CPACK_OBJCOPY_EXECUTABLE}" "${CPACK_KOV_STRIP}" "${CPACK_READELF_EXECUTABLE}"
                          "${CPACK_PACKAGE_DIRECTORY}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "KovFinishPackages: kov-finish-deb failed for ${package_file}")
  endif()
endforeach()
