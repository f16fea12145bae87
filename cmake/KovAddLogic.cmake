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
# Every logic library carries its own copy of the framework. -Bsymbolic binds
# each reference of the library to a symbol it defines itself at link time,
# functions and data (vtables, type information, name tables) alike, so that a
# host may load several logic libraries, even with RTLD_GLOBAL, without one
# running another's framework code or keeping another loaded; it also turns
# those references into relative relocations, which need no symbol lookup when
# the library is loaded.
#
# The same function builds libZorvik.so in this tree and any logic built against
# the installed package (find_package(Kovbase)).

# A global property, so that the function works in every directory of a
# project that adds the framework with add_subdirectory.
set_property(GLOBAL PROPERTY KOV_LOGIC_EXPORT_MAP "${CMAKE_CURRENT_LIST_DIR}/KovLogicExports.map")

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

  get_property(export_map GLOBAL PROPERTY KOV_LOGIC_EXPORT_MAP)
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LINK_LIBRARIES} kov::kovhelpers kov::kovbase)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON
    LINK_DEPENDS "${export_map}")

  set(prefix_maps)
  # Framework headers are named as in the framework's tree, so that a message
  # raised in their inline code reads the same for every logic: installed, or
  # in the tree when a project adds it with add_subdirectory.
  get_target_property(imported kov::kovbase IMPORTED)
  if(NOT imported)
    get_target_property(framework_target kov::kovbase ALIASED_TARGET)
    get_target_property(framework_dir ${framework_target} SOURCE_DIR)
    cmake_path(GET framework_dir PARENT_PATH framework_root)
    list(APPEND prefix_maps "-ffile-prefix-map=${framework_root}/=")
  else()
    foreach(framework kov::kovbase kov::kovhelpers)
      get_target_property(include_dirs ${framework} INTERFACE_INCLUDE_DIRECTORIES)
      string(REPLACE "kov::" "" name "${framework}")
      foreach(dir IN LISTS include_dirs)
        list(APPEND prefix_maps "-ffile-prefix-map=${dir}/${name}/=${name}/include/${name}/")
      endforeach()
    endforeach()
  endif()
  # The logic's own sources relative to its project. The compiler takes the
  # last map that matches, so this one wins where the logic's project lies
  # inside the framework's tree.
  list(APPEND prefix_maps "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
  # The build directory is the compiler's working directory, which the debug
  # information records.
  list(APPEND prefix_maps "-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.")
  target_compile_options(${target} PRIVATE
    ${prefix_maps}
    "$<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>")

  target_link_options(${target} PRIVATE
    # The logic references only part of the framework; the host may call all of
    # its exported API, so every object of the framework is linked in.
    "LINKER:--whole-archive" "$<TARGET_FILE:kov::kovbase>" "$<TARGET_FILE:kov::kovhelpers>"
    "LINKER:--no-whole-archive"
    "LINKER:-Bsymbolic"
    "LINKER:--no-undefined"
    "LINKER:-z,defs"
    "LINKER:--version-script=${export_map}")
  # CMake gives a shared library without VERSION the SONAME lib<name>.so, which
  # is the file name the host loads.
  set_target_properties(${target} PROPERTIES NO_SONAME OFF)
endfunction()

# Where a logic plug-in is installed, relative to the installation prefix: the
# logic directory that hosts and kovsim search (lib/<triplet>/kov/logics).
# The installed package sets it (KovbaseConfig.cmake) beside Kovbase_LOGICDIR,
# the same directory as an absolute path. A logic's install rule:
#   install(TARGETS MyLogic LIBRARY DESTINATION "${KOV_LOGIC_INSTALL_DIR}")
if(NOT DEFINED KOV_LOGIC_INSTALL_DIR)
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(KOV_LOGIC_INSTALL_DIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/kov/logics")
  else()
    set(KOV_LOGIC_INSTALL_DIR "lib/kov/logics")
  endif()
endif()
