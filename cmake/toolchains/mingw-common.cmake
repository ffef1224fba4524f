# Cross-compiling for Windows with Debian's mingw-w64, posix thread model.
# Included by mingw-<arch>.cmake after it sets VT_MINGW_ARCH.
#
# VT_WINDOWS_PREFIXES: folders of cross-built libraries, searched as well as
# the mingw sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VT_MINGW_ARCH})

set(VT_MINGW_TRIPLET ${VT_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${VT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VT_MINGW_TRIPLET}-windres)

# Programs carry the C and C++ runtimes and their thread library inside:
# they import nothing but the system's own libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# The same for libraries found by path: mingw's zlib comes as a static
# library and as the import library of zlib1.dll; only the first will do.
set(ZLIB_USE_STATIC_LIBS ON)

# Try-compiles read the toolchain file again in a project of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VT_WINDOWS_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${VT_MINGW_TRIPLET} ${VT_WINDOWS_PREFIXES})
# Libraries, headers and packages come from the Windows side only; the
# programs run during the build are the machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
