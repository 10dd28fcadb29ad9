# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain (posix thread model, so that
# std::thread and std::mutex are available).
#
# TOVREL_WIN_SYSROOT (cache variable or environment variable) names the folder holding the static
# libraries built from Debian's source packages by Tools/build-windows.sh.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tovrel_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tovrel_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tovrel_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${tovrel_triplet}-windres)
set(CMAKE_AR ${tovrel_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${tovrel_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TOVREL_WIN_SYSROOT AND DEFINED ENV{TOVREL_WIN_SYSROOT})
    set(TOVREL_WIN_SYSROOT "$ENV{TOVREL_WIN_SYSROOT}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOVREL_WIN_SYSROOT)

set(CMAKE_FIND_ROOT_PATH /usr/${tovrel_triplet})
if(TOVREL_WIN_SYSROOT)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${TOVREL_WIN_SYSROOT}")
    set(ENV{PKG_CONFIG_LIBDIR} "${TOVREL_WIN_SYSROOT}/lib/pkgconfig:/usr/${tovrel_triplet}/lib/pkgconfig")
else()
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/${tovrel_triplet}/lib/pkgconfig")
endif()
set(ENV{PKG_CONFIG_PATH} "")

# Build tools (juceaide) are the host's; headers and libraries come only from the Windows roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Everything static: the module and the tools then need only the system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
