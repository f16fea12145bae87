# kov_add_logic(<target> SOURCES <source>... [LINK_LIBRARIES <library>...])
#
# Builds a logic plug-in as a host loads it: a shared object lib<target>.so
# (SONAME lib<target>.so) made of the given sources (the entry points
# getKovbaseVersion and getLogicFactory among them), the libraries named and
# the whole framework, exporting the entry points and the framework's public API
# and nothing else; every reference resolved at link time.
#
# Every logic library carries its own copy of the framework. -Bsymbolic binds
# each reference of the library to a symbol it defines itself at link time,
# functions and data (vtables, type information, name tables) alike, so that a
# host may load several logic libraries, even with RTLD_GLOBAL, without one
# running another's framework code or keeping another loaded; it also turns
# those references into relative relocations, which need no symbol lookup when
# the library is loaded.
set(KOV_LOGIC_EXPORT_MAP "${CMAKE_CURRENT_LIST_DIR}/KovLogicExports.map")

function(kov_add_logic target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LINK_LIBRARIES")
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "kov_add_logic(${target}): no SOURCES")
  endif()
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LINK_LIBRARIES} kov::kovhelpers kov::kovbase)
  # The logic references only part of the framework; the host may call all of it.
  target_link_options(${target} PRIVATE
    "LINKER:--whole-archive" "$<TARGET_FILE:kov::kovbase>" "LINKER:--no-whole-archive")
  set_target_properties(${target} PROPERTIES LINK_DEPENDS "${KOV_LOGIC_EXPORT_MAP}")
  target_link_options(${target} PRIVATE
    "LINKER:-Bsymbolic"
    "LINKER:--no-undefined"
    "LINKER:--version-script=${KOV_LOGIC_EXPORT_MAP}"
    "LINKER:-z,defs")
endfunction()
