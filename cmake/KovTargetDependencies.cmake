# Dependencies of a cross build (see cmake/toolchains/). The target's root has
# no Boost and no GoogleTest: Boost is header-only and its headers are the same
# for every architecture, and GoogleTest is built from its sources for the target.

# Expose chosen subdirectories of the build machine's include directory (for
# instance boost/) through a directory of their own in the build tree. Adding the
# whole of /usr/include to a cross build would put the build machine's C library
# headers in front of the target's.
set(KOV_TARGET_INCLUDE_DIR "${PROJECT_BINARY_DIR}/target-include")
function(kov_stage_target_headers source_dir)
  foreach(subdir IN LISTS ARGN)
    if(NOT IS_DIRECTORY "${source_dir}/${subdir}")
      message(FATAL_ERROR "${source_dir}/${subdir} not found: headers for the target build are missing")
    endif()
    file(MAKE_DIRECTORY "${KOV_TARGET_INCLUDE_DIR}")
    file(CREATE_LINK "${source_dir}/${subdir}" "${KOV_TARGET_INCLUDE_DIR}/${subdir}" SYMBOLIC)
  endforeach()
endfunction()

# Boost: found by CMake's FindBoost in the staged directory (it reads the version
# from boost/version.hpp); only Boost::headers is used, so no library of the
# build machine can be picked up.
kov_stage_target_headers("${KOV_BOOST_INCLUDE_DIR}" boost)
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_INCLUDE_DIR "${KOV_TARGET_INCLUDE_DIR}" CACHE PATH "Boost headers for the target build" FORCE)

# GoogleTest and GoogleMock for the target, with the same target names as the
# build machine's packages. Built only as far as the test programs need them,
# with their own flags: this project's options (-Werror among them) are on this
# project's targets only.
function(kov_add_target_googletest)
  if(NOT EXISTS "${KOV_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${KOV_GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK ON)
  set(INSTALL_GTEST OFF)
  add_subdirectory("${KOV_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endfunction()

# Checks that what the build produced is code for the controller; see
# scripts/check-target-elf.
function(kov_add_target_artefact_check)
  # What the tests write (packages_deb's binaries among it) is in test-tmp,
  # which the check passes over.
  add_test(NAME target_artefacts
           COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-target-elf" "${PROJECT_BINARY_DIR}")
endfunction()
