# kov_add_logic(<name> SOURCES <source>... [LINK_LIBRARIES <library>...])
#
# Builds a logic plug-in as a host loads it: the shared object lib<name>.so,
# SONAME lib<name>.so, made of the given sources (the entry points
# getKovbaseVersion and getLogicFactory among them), the libraries named and the
# whole framework (kov::kovbase, kov::kovhelpers). It exports the two entry
# points and the framework's public API (KovLogicExports.map) and nothing else:
# the logic's own code, Boost's and the C++ runtime's inline code stay hidden.
# Every reference is resolved at link time (-z defs). Objects are never bound
# STB_GNU_UNIQUE, so dlclose unloads the library. Exception messages name the
# logic's sources by their path relative to the calling project's root
# (PROJECT_SOURCE_DIR), and the framework's headers as in the framework's own
# tree (kovhelpers/include/kovhelpers/Flutter.hpp), wherever it is installed:
# no path of the build machine ends up in the library.
#
# The same function builds libZorvik.so in this tree and any logic built against
# the installed package (find_package(Kovbase)).
set(KOV_LOGIC_EXPORT_MAP "${CMAKE_CURRENT_LIST_DIR}/KovLogicExports.map")

function(kov_add_logic target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LINK_LIBRARIES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kov_add_logic(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "kov_add_logic(${target}): no SOURCES")
  endif()
  foreach(framework kov::kovbase kov::kovhelpers)
    if(NOT TARGET ${framework})
      message(FATAL_ERROR "kov_add_logic(${target}): ${framework} is not defined "
                          "(find_package(Kovbase) or add_subdirectory of the framework first)")
    endif()
  endforeach()

  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LINK_LIBRARIES} kov::kovhelpers kov::kovbase)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON
    LINK_DEPENDS "${KOV_LOGIC_EXPORT_MAP}")

  set(prefix_maps "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
  # Installed framework headers are named as in the framework's tree, so that a
  # message raised in their inline code reads the same for every logic.
  get_target_property(imported kov::kovbase IMPORTED)
  if(imported)
    foreach(framework kov::kovbase kov::kovhelpers)
      get_target_property(include_dirs ${framework} INTERFACE_INCLUDE_DIRECTORIES)
      string(REPLACE "kov::" "" name "${framework}")
      foreach(dir IN LISTS include_dirs)
        list(APPEND prefix_maps "-ffile-prefix-map=${dir}/${name}/=${name}/include/${name}/")
      endforeach()
    endforeach()
  endif()
  target_compile_options(${target} PRIVATE
    ${prefix_maps}
    "$<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>")

  target_link_options(${target} PRIVATE
    # The logic references only part of the framework; the host may call all of
    # its exported API, so every object of the framework is linked in.
    "LINKER:--whole-archive" "$<TARGET_FILE:kov::kovbase>" "$<TARGET_FILE:kov::kovhelpers>"
    "LINKER:--no-whole-archive"
    "LINKER:--no-undefined"
    "LINKER:-z,defs"
    "LINKER:--version-script=${KOV_LOGIC_EXPORT_MAP}")
  # CMake gives a shared library without VERSION the SONAME lib<name>.so, which
  # is the file name the host loads.
  set_target_properties(${target} PROPERTIES NO_SONAME OFF)
endfunction()
