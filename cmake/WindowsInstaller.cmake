# The Windows build's `installer` target: NSIS's makensis (Debian's nsis)
# packs the program, the picture service and its pictures into
# vellumo-tarnwick-<version>-<arch>-setup.exe beside the tree's bin folder.
# The version, company and copyright are the resources' (one source each).
if(NOT VT_PLATFORM STREQUAL windows)
  return()
endif()
find_program(VT_MAKENSIS makensis)
set(VT_INSTALLER_ARCH ${VT_MINGW_ARCH})
set(VT_INSTALLER_BIN ${VT_BIN_DIR})
set(VT_INSTALLER_ICON ${PROJECT_SOURCE_DIR}/resources/windows/vellumo-tarnwick.ico)
set(VT_INSTALLER_FILE ${CMAKE_BINARY_DIR}/vellumo-tarnwick-${VT_VERSION}-${VT_MINGW_ARCH}-setup.exe)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/installer.nsi.in ${CMAKE_BINARY_DIR}/installer.nsi @ONLY)
if(VT_MAKENSIS)
  # -WX: a warning (a file missing from a wildcard, say) fails the build.
  add_custom_command(OUTPUT ${VT_INSTALLER_FILE}
    COMMAND ${VT_MAKENSIS} -V2 -WX ${CMAKE_BINARY_DIR}/installer.nsi
    DEPENDS ${CMAKE_BINARY_DIR}/installer.nsi vellumo-tarnwick picture-service ${VT_INSTALLER_ICON}
    COMMENT "Packing the ${VT_MINGW_ARCH} installer")
  add_custom_target(installer DEPENDS ${VT_INSTALLER_FILE})
else()
  add_custom_target(installer COMMAND ${CMAKE_COMMAND} -E echo "makensis not found: install Debian's nsis"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
