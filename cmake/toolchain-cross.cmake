# Cross-building quorvel for a device, with any GCC cross toolchain and a sysroot that holds the
# target's libraries and headers (GTK+ 2, libdbus, dbus-glib; X11, Xtst and GoogleTest for the
# tests).
#
#   cmake -S . -B build-dev -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-cross.cmake \
#         -DCROSS_TRIPLE=arm-linux-gnueabihf -DCMAKE_SYSROOT=/path/to/sysroot
#
# Variables:
#   CROSS_TRIPLE           the target triple, e.g. arm-linux-gnueabihf, arm-linux-gnueabi (required)
#   CMAKE_SYSROOT          the target's root file system or a copy of its /usr (required)
#   CROSS_COMPILER_PREFIX  what goes before "gcc" / "g++"; default "CROSS_TRIPLE-" found on PATH,
#                          e.g. /opt/arm-2009q1/bin/arm-none-linux-gnueabi- for a vendor toolchain
#   CROSS_PROCESSOR        CMAKE_SYSTEM_PROCESSOR; default the first field of CROSS_TRIPLE
#   CROSS_CPU_FLAGS        flags for the target core, e.g. "-march=armv4t -mfloat-abi=soft"
#   CROSS_LIBRARY_ARCH     the sysroot's multiarch folder name below usr/lib; default CROSS_TRIPLE
#                          when that folder exists (Debian sysroots), none otherwise
#   CROSS_EMULATOR         a command that runs target programs on the build machine, as a CMake
#                          list, e.g. "qemu-arm-static;-L;/path/to/sysroot"; lets ctest run the
#                          tests (and the test discovery) of a cross build
set(CMAKE_SYSTEM_NAME Linux)

# try_compile projects read this file again; they must see the same choices.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  CROSS_TRIPLE CROSS_COMPILER_PREFIX CROSS_PROCESSOR CROSS_CPU_FLAGS CROSS_LIBRARY_ARCH
  CROSS_EMULATOR)

if(NOT CROSS_TRIPLE)
  message(FATAL_ERROR "toolchain-cross: set CROSS_TRIPLE, e.g. -DCROSS_TRIPLE=arm-linux-gnueabihf")
endif()
if(NOT CMAKE_SYSROOT OR NOT IS_DIRECTORY "${CMAKE_SYSROOT}")
  message(FATAL_ERROR "toolchain-cross: set CMAKE_SYSROOT to the target's sysroot folder")
endif()

if(NOT CROSS_COMPILER_PREFIX)
  set(CROSS_COMPILER_PREFIX "${CROSS_TRIPLE}-")
endif()
if(NOT CROSS_PROCESSOR)
  string(REGEX REPLACE "-.*" "" CROSS_PROCESSOR "${CROSS_TRIPLE}")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${CROSS_COMPILER_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${CROSS_COMPILER_PREFIX}g++)
if(CROSS_CPU_FLAGS)
  set(CMAKE_C_FLAGS_INIT "${CROSS_CPU_FLAGS}")
  set(CMAKE_CXX_FLAGS_INIT "${CROSS_CPU_FLAGS}")
endif()

if(NOT DEFINED CROSS_LIBRARY_ARCH AND IS_DIRECTORY "${CMAKE_SYSROOT}/usr/lib/${CROSS_TRIPLE}")
  set(CROSS_LIBRARY_ARCH ${CROSS_TRIPLE})
endif()
if(CROSS_LIBRARY_ARCH)
  set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_LIBRARY_ARCH})
endif()

# Programs (pkg-config, the emulator) come from the build machine; everything that is linked
# or included comes from the sysroot only, never from the build machine's /usr.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The build machine's pkg-config reads the target's .pc files and prefixes their paths with the
# sysroot.
set(pc_dirs "${CMAKE_SYSROOT}/usr/lib/pkgconfig" "${CMAKE_SYSROOT}/usr/share/pkgconfig")
if(CROSS_LIBRARY_ARCH)
  list(PREPEND pc_dirs "${CMAKE_SYSROOT}/usr/lib/${CROSS_LIBRARY_ARCH}/pkgconfig")
endif()
string(REPLACE ";" ":" pc_dirs "${pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pc_dirs}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")
unset(ENV{PKG_CONFIG_PATH})

if(CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_EMULATOR})
endif()
