# Compile options of this project's own targets. They are usage requirements of
# one INTERFACE target, kov_build_options, that every target of the project
# links privately (kov_apply_build_options below); nothing is set for the whole
# directory tree, so third-party code built with us (GoogleTest of the target
# build) and a project that adds this tree as a subdirectory keep their flags.

add_library(kov_build_options INTERFACE)

target_compile_options(kov_build_options INTERFACE
  # Messages and debug information name sources by their path relative to this
  # project's root, wherever the tree and its build directory lie (also when the
  # tree is a subdirectory of another project).
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
  # The debug information records the compiler's working directory, the top of
  # the build directory (that of the including project for a subproject).
  "-fdebug-prefix-map=${CMAKE_BINARY_DIR}=."
  -Wall -Wextra
  -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  -Wshadow
  "$<$<BOOL:${KOV_WERROR}>:-Werror>"
  # The framework is linked into each logic's shared object: nothing is
  # exported that is not marked for export.
  -fvisibility=hidden -fvisibility-inlines-hidden
  # Objects bound as STB_GNU_UNIQUE (static data of inline and template code)
  # make the dynamic loader keep a shared object loaded for good: dlclose would
  # not unload a logic library.
  "$<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>")
# Hardening as Debian's dpkg-buildflags gives it (with bindnow): the stack
# protector for functions with local arrays or taken addresses, the checked
# variants of the C library's string and formatting functions where the compiler
# knows the buffer's size (they need optimisation, and sanitizers check those
# calls themselves), relocations read-only after loading and every symbol bound
# at load time. Programs are position independent (check_pie_supported below).
target_compile_options(kov_build_options INTERFACE
  -fstack-protector-strong -Wformat -Werror=format-security
  "$<$<AND:$<CONFIG:Release,RelWithDebInfo,MinSizeRel>,$<NOT:$<BOOL:${KOV_SANITIZED}>>>:-D_FORTIFY_SOURCE=2>")
target_link_options(kov_build_options INTERFACE "LINKER:-z,relro" "LINKER:-z,now")
target_compile_features(kov_build_options INTERFACE cxx_std_17)
# KOV_ASSERT (kovbase/Assert.hpp) checks in sanitizer builds too, whatever
# their build type.
target_compile_definitions(kov_build_options INTERFACE "$<$<BOOL:${KOV_SANITIZED}>:KOV_SANITIZED>")
# Position independent, since the static libraries end up in shared objects,
# and programs linked as PIE.
set_property(TARGET kov_build_options PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

# Links kov_build_options into every target defined in `dir` and the
# directories below it that belong to this project (sources under
# PROJECT_SOURCE_DIR; GoogleTest of the target build lies elsewhere). Called
# once, at the end of the top-level list file, so that every target of every
# component gets the same options without each list file naming them.
function(kov_apply_build_options dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_link_libraries(${target} PRIVATE "$<BUILD_INTERFACE:kov_build_options>")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdir}" NORMALIZE ours)
    if(ours)
      kov_apply_build_options("${subdir}")
    endif()
  endforeach()
endfunction()

# Add the sources of one directory to a target. Sources are globbed so that a new
# file in a component's directory is picked up on the next build.
function(kov_glob_sources target)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    target_sources(${target} PRIVATE ${found})
  endforeach()
endfunction()
