# VT_PLATFORM: the platform the tree is built for. It chooses the binding's
# loader and the executable-folder lookup (files named *_<platform>.cpp),
# the window backend's extras, and whether our stand-ins for the platform
# libraries are built (posix: they are; windows: the platform has its own).
if(WIN32)
  set(vt_default_platform windows)
else()
  set(vt_default_platform posix)
endif()
set(VT_PLATFORM ${vt_default_platform} CACHE STRING "Platform the tree is built for: posix or windows")
set_property(CACHE VT_PLATFORM PROPERTY STRINGS posix windows)
if(NOT VT_PLATFORM MATCHES "^(posix|windows)$")
  message(FATAL_ERROR "VT_PLATFORM is '${VT_PLATFORM}': it must be posix or windows")
endif()

# Our stand-in libraries, built beside the programs that bind them by name
# where the platform has none of its own.
set(VT_STAND_IN_DIRS platform/kernel32 platform/wininet)
if(VT_PLATFORM STREQUAL posix)
  set(VT_BUILD_STAND_INS ON)
else()
  set(VT_BUILD_STAND_INS OFF)
endif()

# 32-bit Windows gives a program 2 GB of address space unless it says it can
# take addresses past 2 GB (4 GB on 64-bit Windows): a picture may take
# 256 MiB decoded, beside the body it came in.
if(VT_PLATFORM STREQUAL windows AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_link_options(LINKER:--large-address-aware)
endif()

# What one platform tests and the other does not: the window tests of the
# Linux program, the service's tests (around nginx, systemd and fork) and
# the fuzz replay (over the recording fake, loaded with dlopen) run on
# POSIX; tests/windows runs the Windows program and the Windows service.
if(VT_PLATFORM STREQUAL posix)
  set(VT_LEFT_OUT_DIRS)
  set(VT_LEFT_OUT_TEST_DIRS)
  set(VT_PLATFORM_TEST_DIRS fuzz)
else()
  set(VT_LEFT_OUT_DIRS)
  set(VT_LEFT_OUT_TEST_DIRS app service)
  set(VT_PLATFORM_TEST_DIRS windows)
endif()

# vt_uses_platform_libraries(<target>...): each target binds the platform
# libraries at run time, so where they are ours they are built with it.
function(vt_uses_platform_libraries)
  if(VT_BUILD_STAND_INS)
    foreach(target ${ARGN})
      add_dependencies(${target} wininet kernel32)
    endforeach()
  endif()
endfunction()
