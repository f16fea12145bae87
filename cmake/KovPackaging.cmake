# Debian packages of the installed components (cmake/KovInstall.cmake), made by
# CPack from a build tree: `cpack -G DEB --config <build>/CPackConfig.cmake`.
#   zorvik          runtime: libZorvik.so, for the controller (Multi-Arch: same)
#   libkovbase-dev  development: headers, static libraries, CMake package,
#                   pkg-config, toolchain file, kov-check-plugin; named and
#                   versioned after the framework (Multi-Arch: same)
#   zorvik-tools    tools: kovsim (native builds only)
# and for each package with debug information its -dbgsym package (.ddeb):
# the binaries are stripped, their debug information goes to
# /usr/lib/debug/.build-id/<id>.debug, and that of the static libraries to
# /usr/lib/debug/<path of the library>/<member>.debug. A build without debug information
# (Release, MinSizeRel) makes no -dbgsym packages. The architecture is the
# build's (amd64, or armhf from the armv7 preset). Dependencies on the C and
# C++ runtime are computed when the packages are made, from the symbol
# versions the binaries need (scripts/runtime-requirements).
#
# CPack makes the packages; cmake/KovFinishPackages.cmake, run by cpack after
# it, gives each its Debian form (cmake/kov-finish-deb): the framework's
# version for the -dev package, Multi-Arch, stripping and the debug packages.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvik)
set(CPACK_PACKAGE_VENDOR "the Zorvik authors")
# Who publishes the packages (KOV_PACKAGE_MAINTAINER, set in the top-level
# CMakeLists.txt): their Maintainer field and the signature of their changelog
# entries.
if(NOT KOV_PACKAGE_MAINTAINER MATCHES "^[^<>,]*[^<>, ] <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "KOV_PACKAGE_MAINTAINER is '${KOV_PACKAGE_MAINTAINER}'; "
                      "give it as 'Name <address>', e.g. 'Plant Automation <automation@example.com>'")
endif()
set(CPACK_PACKAGE_CONTACT "${KOV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KOV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${KOV_PACKAGE_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET kovsim)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KOV_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KOV_DEBIAN_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The debug packages are made by kov-finish-deb, not by CPack: CPack records
# the build machine's paths in their md5sums and gives them no copyright.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE OFF)
# The target's binary tools for stripping and the debug packages of a cross build.
set(CPACK_OBJCOPY_EXECUTABLE "${CMAKE_OBJCOPY}")
set(CPACK_READELF_EXECUTABLE "${CMAKE_READELF}")
set(CPACK_KOV_STRIP "${CMAKE_STRIP}")
set(CPACK_KOV_FINISH_DEB "${PROJECT_SOURCE_DIR}/cmake/kov-finish-deb")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/KovFinishPackages.cmake")

set(KOV_PACKAGE_FULL_VERSION "${KOV_PACKAGE_VERSION}-${KOV_PACKAGE_RELEASE}")
# The framework's -dev package carries the framework's version.
set(KOV_DEVELOPMENT_PACKAGE_FULL_VERSION "${KOVBASE_VERSION}-${KOV_PACKAGE_RELEASE}")
# Per package, for kov-finish-deb: its version and whether it is Multi-Arch: same.
set(CPACK_KOV_PACKAGES ${KOV_RUNTIME_PACKAGE} ${KOV_DEVELOPMENT_PACKAGE} ${KOV_TOOLS_PACKAGE})
set(CPACK_KOV_VERSIONS ${KOV_PACKAGE_FULL_VERSION} ${KOV_DEVELOPMENT_PACKAGE_FULL_VERSION} ${KOV_PACKAGE_FULL_VERSION})
set(CPACK_KOV_MULTIARCH same same no)
# The file names: NAME_VERSION_ARCH.deb, with each package's own version.
foreach(component package version IN ZIP_LISTS CPACK_COMPONENTS_ALL CPACK_KOV_PACKAGES CPACK_KOV_VERSIONS)
  string(TOUPPER "${component}" component)
  set(CPACK_DEBIAN_${component}_FILE_NAME "${package}_${version}_${KOV_DEBIAN_ARCH}.deb")
endforeach()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${KOV_RUNTIME_PACKAGE})
# Descriptions: the first line is the synopsis.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "logic plug-in Zorvik for the host automation controller
libZorvik.so, loaded by the controller from /usr/lib/<triplet>/kov/logics:
an integer input through a flutter filter (debounce or minimum hold) and
a mapping table to an integer output, with manual modes and counters.
Logic type Zorvik ${ZORVIK_LOGIC_VERSION}, framework ${KOVBASE_VERSION}.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${KOV_DEVELOPMENT_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The framework's headers include Boost's.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libboost1.81-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Kovbase framework for writing logic plug-ins (development files)
Headers and static libraries of the framework (kovbase, kovhelpers), the
reference host (kovhost) and the virtual monotonic clock; the CMake package
Kovbase (find_package(Kovbase 1.0), kov_add_logic) and the pkg-config file
kovbase.pc; the toolchain file for cross builds to the controller (armhf); the
plug-in check kov-check-plugin; the guides and the logic examples.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${KOV_TOOLS_PACKAGE})
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS gnuplot-nox)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "simulator kovsim of Zorvik logic configurations
Runs a configuration on the reference host with the installed libZorvik.so,
cycle by cycle on a virtual clock, and checks configurations before they go
to a controller. Example configurations in /usr/share/doc/zorvik-tools.")

# Each package's changelog.Debian.gz: one entry for this version, pointing to
# the upstream changelog (CHANGELOG.md, installed as changelog.gz). Dated by
# SOURCE_DATE_EPOCH when it is set, else by the time of the sources' last
# commit, else of CHANGELOG.md: never by the time of the build, so that the
# packages of two architectures built from one tree carry the same file
# (Multi-Arch: same packages must).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(changelog_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE changelog_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE git_status)
  if(NOT git_status EQUAL 0 OR NOT changelog_epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "${PROJECT_SOURCE_DIR}/CHANGELOG.md" changelog_epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${changelog_epoch}")
  set(changelog_epoch_set_here ON)
endif()
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(changelog_epoch_set_here)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
set(changelog_components runtime development)
set(changelog_packages ${KOV_RUNTIME_PACKAGE} ${KOV_DEVELOPMENT_PACKAGE})
set(changelog_versions ${KOV_PACKAGE_FULL_VERSION} ${KOV_DEVELOPMENT_PACKAGE_FULL_VERSION})
if(TARGET kovsim)
  list(APPEND changelog_components tools)
  list(APPEND changelog_packages ${KOV_TOOLS_PACKAGE})
  list(APPEND changelog_versions ${KOV_PACKAGE_FULL_VERSION})
endif()
foreach(component package version IN ZIP_LISTS changelog_components changelog_packages changelog_versions)
  set(dir "${PROJECT_BINARY_DIR}/package/${package}")
  file(WRITE "${dir}/changelog.Debian"
    "${package} (${version}) stable; urgency=medium\n\n"
    "  * Framework ${KOVBASE_VERSION}, logic Zorvik ${ZORVIK_LOGIC_VERSION}; the changes are in\n"
    "    /usr/share/doc/${package}/changelog.gz.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}\n")
  execute_process(COMMAND gzip -9 -n -c INPUT_FILE "${dir}/changelog.Debian" OUTPUT_FILE "${dir}/changelog.Debian.gz"
                  RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip of ${dir}/changelog.Debian failed")
  endif()
  install(FILES "${dir}/changelog.Debian.gz" DESTINATION "${KOV_DOC_ROOT}/${package}" COMPONENT ${component})
endforeach()

# Evaluated by cpack: the runtime dependencies of the built binaries.
set(KOV_RUNTIME_REQUIREMENTS "${PROJECT_SOURCE_DIR}/scripts/runtime-requirements")
set(KOV_PACKAGE_BINARIES_runtime "$<TARGET_FILE:Zorvik>")
if(TARGET kovsim)
  set(KOV_PACKAGE_BINARIES_tools "$<TARGET_FILE:kovsim>")
endif()
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/package/KovCPackOptions.cmake" CONTENT "
# Generated by cmake/KovPackaging.cmake; read by cpack.
function(kov_runtime_depends out)
  execute_process(COMMAND \"${KOV_RUNTIME_REQUIREMENTS}\" --objdump \"${CMAKE_OBJDUMP}\" depends \${ARGN}
                  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR \"runtime-requirements failed for \${ARGN}\")
  endif()
  set(\${out} \"\${depends}\" PARENT_SCOPE)
endfunction()
kov_runtime_depends(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS \"${KOV_PACKAGE_BINARIES_runtime}\")
if(NOT \"${KOV_PACKAGE_BINARIES_tools}\" STREQUAL \"\")
  kov_runtime_depends(tools_depends \"${KOV_PACKAGE_BINARIES_tools}\")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS \"${KOV_RUNTIME_PACKAGE} (= ${KOV_PACKAGE_FULL_VERSION}), \${tools_depends}\")
endif()
")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/package/KovCPackOptions.cmake")

include(CPack)
