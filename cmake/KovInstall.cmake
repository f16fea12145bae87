# What `cmake --install` installs, into the GNU directories (GNUInstallDirs),
# in three components that the Debian packages follow (cmake/KovPackaging.cmake):
#  runtime      libZorvik.so, the plug-in a controller loads, in the logic
#               directory <multiarch libdir>/kov/logics; README, changelog.gz
#               (CHANGELOG.md), licence
#  development  the framework's headers and static libraries (kovbase,
#               kovhelpers) with the reference host (kovhost), the virtual
#               clock and the test harness (kovtesting) for hosts and tests of
#               logics; the CMake package Kovbase (targets kov::kovbase,
#               kov::kovhelpers, kov::kovhost, kov::virtualclock,
#               kov::testing, function kov_add_logic, variable
#               Kovbase_LOGICDIR); the pkg-config file kovbase.pc (variable
#               logicdir); the toolchain file of the controller; the plug-in
#               check kov-check-plugin with the export list every logic
#               library has; the logic examples and the guides
#  tools        kovsim with its manual page, bash completion and the example
#               configurations
# Everything that differs between architectures lies below the multiarch
# library directory (lib/x86_64-linux-gnu, lib/arm-linux-gnueabihf): the
# packages of two architectures install side by side, and every file outside
# it is the same for all of them.
include(CMakePackageConfigHelpers)

# lib/<triplet> where the toolchain names its triplet (Debian's compilers do,
# and the controller's toolchain file sets it), else the GNU libdir.
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(KOV_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
else()
  set(KOV_INSTALL_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
endif()
# The logic plug-ins a host loads. Not a directory the dynamic loader searches
# (no ldconfig): the host loads each by its path. kov_add_logic's
# KOV_LOGIC_INSTALL_DIR (cmake/KovAddLogic.cmake) is the same directory.
set(KOV_PLUGIN_INSTALL_DIR "${KOV_INSTALL_LIBDIR}/kov/logics")
set(KOV_CMAKE_PACKAGE_DIR "${KOV_INSTALL_LIBDIR}/cmake/Kovbase")
set(KOV_PKGCONFIG_DIR "${KOV_INSTALL_LIBDIR}/pkgconfig")
# Architecture-independent files of the framework: the toolchain files and the
# export list of kov-check-plugin.
set(KOV_DATA_DIR "${CMAKE_INSTALL_DATADIR}/kovbase")

# Package names: one documentation directory each. The framework's -dev
# package is named after the framework; the plug-in's and kovsim's after the
# logic.
set(KOV_RUNTIME_PACKAGE zorvik)
set(KOV_DEVELOPMENT_PACKAGE libkovbase-dev)
set(KOV_TOOLS_PACKAGE zorvik-tools)
set(KOV_DOC_ROOT "${CMAKE_INSTALL_DATAROOTDIR}/doc")

# Installs a file of the tree compressed, as Debian installs manual pages and
# upstream changelogs, under the name NAME.gz. The copy made by configure_file
# makes a change of the file configure again.
function(kov_install_gzipped source destination name component)
  set(copy "${PROJECT_BINARY_DIR}/package/gzipped/${name}")
  configure_file("${source}" "${copy}" COPYONLY)
  execute_process(COMMAND gzip -9 -n -c INPUT_FILE "${copy}" OUTPUT_FILE "${copy}.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of ${copy} failed")
  endif()
  install(FILES "${copy}.gz" DESTINATION "${destination}" COMPONENT ${component})
endfunction()

# runtime
install(TARGETS Zorvik
        LIBRARY DESTINATION "${KOV_PLUGIN_INSTALL_DIR}" COMPONENT runtime NAMELINK_SKIP)
install(FILES README.md DESTINATION "${KOV_DOC_ROOT}/${KOV_RUNTIME_PACKAGE}" COMPONENT runtime)
kov_install_gzipped(CHANGELOG.md "${KOV_DOC_ROOT}/${KOV_RUNTIME_PACKAGE}" changelog runtime)

# The licence of every package, as Debian places it, and the upstream changelog
# beside the Debian one.
set(components runtime development tools)
set(packages ${KOV_RUNTIME_PACKAGE} ${KOV_DEVELOPMENT_PACKAGE} ${KOV_TOOLS_PACKAGE})
foreach(component package IN ZIP_LISTS components packages)
  if(component STREQUAL "tools" AND NOT TARGET kovsim)
    continue()
  endif()
  install(FILES LICENSE DESTINATION "${KOV_DOC_ROOT}/${package}" RENAME copyright COMPONENT ${component})
  if(NOT component STREQUAL "runtime")
    install(FILES "${PROJECT_BINARY_DIR}/package/gzipped/changelog.gz" DESTINATION "${KOV_DOC_ROOT}/${package}"
            COMPONENT ${component})
  endif()
endforeach()

# development: libraries and headers; kov::testing, the harness for a logic's
# own tests, where it is built (KOV_BUILD_TESTING)
set(testing_target)
set(testing_include_dir)
if(TARGET kov_testing)
  set(testing_target kov_testing)
  set(testing_include_dir kovtesting/include)
endif()
install(TARGETS kovbase kovhelpers kovhost kov_virtualclock ${testing_target}
        EXPORT KovbaseTargets
        ARCHIVE DESTINATION "${KOV_INSTALL_LIBDIR}" COMPONENT development)
get_target_property(generated_include_dir kovbase KOV_GENERATED_INCLUDE_DIR)
foreach(dir kovbase/include kovhelpers/include kovhost/include tools/virtualclock/include ${testing_include_dir}
            "${generated_include_dir}")
  cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${dir}" OR dir STREQUAL "/")
    message(FATAL_ERROR "header directory ${dir} not found")
  endif()
  install(DIRECTORY "${dir}/" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development
          FILES_MATCHING PATTERN "*.hpp")
endforeach()

# development: the CMake package
install(EXPORT KovbaseTargets NAMESPACE kov:: DESTINATION "${KOV_CMAKE_PACKAGE_DIR}" COMPONENT development)
# Where the package's logic directory lies relative to the CMake package (the
# config file finds the prefix from its own place).
file(RELATIVE_PATH KOV_CONFIG_TO_LOGICDIR "/prefix/${KOV_CMAKE_PACKAGE_DIR}" "/prefix/${KOV_PLUGIN_INSTALL_DIR}")
configure_package_config_file(cmake/templates/KovbaseConfig.cmake.in
  "${PROJECT_BINARY_DIR}/package/KovbaseConfig.cmake"
  INSTALL_DESTINATION "${KOV_CMAKE_PACKAGE_DIR}")
# 1.x serves every 1.y; a 32-bit package is not offered to a 64-bit build.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/KovbaseConfigVersion.cmake"
  VERSION ${KOVBASE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/KovbaseConfig.cmake"
              "${PROJECT_BINARY_DIR}/package/KovbaseConfigVersion.cmake"
              cmake/KovAddLogic.cmake cmake/KovLogicExports.map
        DESTINATION "${KOV_CMAKE_PACKAGE_DIR}" COMPONENT development)

# development: the toolchain file of the controller, and the plug-in check
# with the export list every logic library has (its default list, found from
# its own place: ../share/kovbase)
install(FILES cmake/toolchains/armv7-linux-gnueabihf.cmake DESTINATION "${KOV_DATA_DIR}/toolchains"
        COMPONENT development)
install(PROGRAMS scripts/check-plugin DESTINATION "${CMAKE_INSTALL_BINDIR}" RENAME kov-check-plugin
        COMPONENT development)
install(FILES tests/plugin/exports.expected DESTINATION "${KOV_DATA_DIR}" RENAME logic-exports.txt
        COMPONENT development)
kov_install_gzipped(docs/kov-check-plugin.1 "${CMAKE_INSTALL_MANDIR}/man1" kov-check-plugin.1 development)

# development: pkg-config, relocatable (the prefix is found from the file's place)
file(RELATIVE_PATH KOV_PKGCONFIG_TO_PREFIX "/prefix/${KOV_PKGCONFIG_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" KOV_PKGCONFIG_TO_PREFIX "${KOV_PKGCONFIG_TO_PREFIX}")
configure_file(cmake/templates/kovbase.pc.in "${PROJECT_BINARY_DIR}/package/kovbase.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/kovbase.pc" DESTINATION "${KOV_PKGCONFIG_DIR}" COMPONENT development)

# development: the guides and the logic examples (each a project of its own),
# side by side as in the tree, so that the guides' links hold
if(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/docs")
  install(DIRECTORY docs/ DESTINATION "${KOV_DOC_ROOT}/${KOV_DEVELOPMENT_PACKAGE}/docs" COMPONENT development
          FILES_MATCHING PATTERN "*.md")
endif()
file(GLOB example_entries LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/examples/*")
foreach(entry IN LISTS example_entries)
  if(IS_DIRECTORY "${entry}")
    install(DIRECTORY "${entry}" DESTINATION "${KOV_DOC_ROOT}/${KOV_DEVELOPMENT_PACKAGE}/examples"
            COMPONENT development)
  endif()
endforeach()

# tools: kovsim chooses among the plug-ins of the directory "logics" beside
# itself, so the program lives in a directory of its own with a relative link
# "logics" to the logic directory (every logic installed there, the runtime
# package's among them), and <bindir>/kovsim links to it.
if(TARGET kovsim)
  set(KOV_KOVSIM_DIR "${CMAKE_INSTALL_LIBEXECDIR}/kovsim")
  install(TARGETS kovsim RUNTIME DESTINATION "${KOV_KOVSIM_DIR}" COMPONENT tools)
  file(RELATIVE_PATH logics_link "/prefix/${KOV_KOVSIM_DIR}" "/prefix/${KOV_PLUGIN_INSTALL_DIR}")
  file(RELATIVE_PATH program_link "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${KOV_KOVSIM_DIR}/kovsim")
  install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${logics_link}\" \"\${root}/${KOV_KOVSIM_DIR}/logics\" SYMBOLIC)
    file(CREATE_LINK \"${program_link}\" \"\${root}/${CMAKE_INSTALL_BINDIR}/kovsim\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${root}/${KOV_KOVSIM_DIR}/logics\"
                                             \"\${root}/${CMAKE_INSTALL_BINDIR}/kovsim\")
    " COMPONENT tools)
  install(FILES tools/kovsim/README.md DESTINATION "${KOV_DOC_ROOT}/${KOV_TOOLS_PACKAGE}" RENAME kovsim.md
          COMPONENT tools)
  # The charting library inlined into each report: its licence beside kovsim's docs.
  install(FILES tools/kovsim/report/node_modules/uplot/LICENSE DESTINATION "${KOV_DOC_ROOT}/${KOV_TOOLS_PACKAGE}"
          RENAME uPlot.LICENSE COMPONENT tools OPTIONAL)
  # The manual page and the bash completion.
  kov_install_gzipped(tools/kovsim/kovsim.1 "${CMAKE_INSTALL_MANDIR}/man1" kovsim.1 tools)
  install(FILES tools/kovsim/completion/kovsim DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
          COMPONENT tools)
  install(DIRECTORY examples/ DESTINATION "${KOV_DOC_ROOT}/${KOV_TOOLS_PACKAGE}/examples" COMPONENT tools
          FILES_MATCHING PATTERN "*.json" PATTERN "*.csv" PATTERN "README.md")
endif()
