# Cross build for the controller: 32-bit ARMv7-A Linux, hard-float calling
# convention (arm-linux-gnueabihf), with Debian's cross compiler. Test programs
# run under user-mode emulation, so ctest works as in a native build.
#
# This tree's preset armv7 uses it, and the -dev package installs it
# (share/kovbase/toolchains) for logics built against the package:
#   cmake -DCMAKE_TOOLCHAIN_FILE=/usr/share/kovbase/toolchains/armv7-linux-gnueabihf.cmake \
#         -DCMAKE_FIND_ROOT_PATH=<root where libkovbase-dev for armhf is unpacked> ...
# The roots given are searched first, then the cross toolchain's own.
#
# Debian's cross toolchain keeps the target's C library and libstdc++ in
# /usr/arm-linux-gnueabihf/{include,lib} and finds them by itself; passing that
# directory as --sysroot would break the absolute paths of its linker scripts.
# It is therefore only the root for CMake's searches and for the emulator.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(KOV_TARGET_TRIPLET arm-linux-gnueabihf)
set(KOV_TARGET_ROOT /usr/${KOV_TARGET_TRIPLET})

set(CMAKE_C_COMPILER ${KOV_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KOV_TARGET_TRIPLET}-g++)

# ARMv7-A with a VFPv3 unit of 16 double registers (the smallest VFP an ARMv7-A
# hard-float system has); floating-point arguments are passed in VFP registers.
set(KOV_TARGET_FLAGS "-march=armv7-a -mfloat-abi=hard -mfpu=vfpv3-d16")
set(CMAKE_C_FLAGS_INIT "${KOV_TARGET_FLAGS}")
# -Wno-psabi: GCC notes, at every function taking certain 64-bit aligned
# aggregates by value, that GCC 7.1 changed how they are passed. That matters only
# between code built before and after 7.1; everything here is built with GCC 12,
# and the notes would bury real warnings in the build log.
set(CMAKE_CXX_FLAGS_INIT "${KOV_TARGET_FLAGS} -Wno-psabi")

# Libraries, headers and packages come from the target's root only; programs
# (compilers, the emulator, tools) from the build machine.
# The multiarch directory of the target's libraries and packages
# (<root>/usr/lib/arm-linux-gnueabihf).
set(CMAKE_LIBRARY_ARCHITECTURE ${KOV_TARGET_TRIPLET})
if(NOT KOV_TARGET_ROOT IN_LIST CMAKE_FIND_ROOT_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH ${KOV_TARGET_ROOT})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Run target programs (tests, try_run) under qemu-arm with the target's dynamic
# loader and libraries.
find_program(KOV_QEMU_ARM qemu-arm REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KOV_QEMU_ARM};-L;${KOV_TARGET_ROOT}")

# Header-only dependencies that Debian installs for every architecture in
# /usr/include; cmake/KovTargetDependencies.cmake makes them visible to the
# target build without the rest of the build machine's /usr/include.
set(KOV_BOOST_INCLUDE_DIR /usr/include CACHE PATH "Directory holding the architecture-independent boost/ headers")
# GoogleTest sources (Debian package googletest), built for the target.
set(KOV_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest and GoogleMock sources to build for the target")
