# Compile options shared by every target of the project.

# Messages and debug information name sources by their path relative to the
# repository root, whatever directory the build runs in.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

add_compile_options(-Wall -Wextra)
if(KOV_WERROR)
  add_compile_options(-Werror)
endif()

# The framework is linked into each logic's shared object: position independent,
# and nothing exported that is not marked for export.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
# Objects bound as STB_GNU_UNIQUE (static data of inline and template code) make
# the dynamic loader keep a shared object loaded for good: dlclose would not
# unload a logic library.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()

# Add the sources of one directory to a target. Sources are globbed so that a new
# file in a component's directory is picked up on the next build.
function(kov_glob_sources target)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    target_sources(${target} PRIVATE ${found})
  endforeach()
endfunction()
