# vt_windows_resources(<target> NAME <file name> DESCRIPTION <text>): gives a
# Windows program its icon, version information and application manifest.
# The version is the changelog's (cmake/Version.cmake); the company and the
# copyright are debian/copyright's, so every fact has one source.
if(VT_PLATFORM STREQUAL windows)
  enable_language(RC)
endif()
set(vt_copyright_file ${CMAKE_CURRENT_LIST_DIR}/../debian/copyright)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vt_copyright_file})
file(STRINGS ${vt_copyright_file} vt_copyright_line REGEX "^Copyright: " LIMIT_COUNT 1)
if(NOT vt_copyright_line MATCHES "^Copyright: ([0-9-]+) (.+)$")
  message(FATAL_ERROR "debian/copyright has no 'Copyright: <years> <holder>' line")
endif()
set(VT_COPYRIGHT "Copyright (C) ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
set(VT_COMPANY "${CMAKE_MATCH_2}")

# Windows versions are four numbers: the upstream version's, then zeros.
string(REPLACE "." ";" vt_version_numbers "${VT_VERSION}")
list(LENGTH vt_version_numbers vt_count)
while(vt_count LESS 4)
  list(APPEND vt_version_numbers 0)
  math(EXPR vt_count "${vt_count} + 1")
endwhile()
string(REPLACE ";" "," VT_RESOURCE_VERSION_COMMAS "${vt_version_numbers}")
string(REPLACE ";" "." VT_RESOURCE_VERSION_DOTS "${vt_version_numbers}")

function(vt_windows_resources target)
  if(NOT VT_PLATFORM STREQUAL windows)
    return()
  endif()
  cmake_parse_arguments(arg "" "NAME;DESCRIPTION" "" ${ARGN})
  set(VT_RESOURCE_FILE_NAME ${arg_NAME})
  set(VT_RESOURCE_DESCRIPTION ${arg_DESCRIPTION})
  string(MAKE_C_IDENTIFIER ${arg_NAME} VT_RESOURCE_NAME)
  set(VT_RESOURCE_ICON ${PROJECT_SOURCE_DIR}/resources/windows/vellumo-tarnwick.ico)
  set(VT_RESOURCE_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.manifest.in ${VT_RESOURCE_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.rc)
  # windres finds the shared resource numbers from the checkout's root.
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.rc APPEND PROPERTY INCLUDE_DIRECTORIES
    ${PROJECT_SOURCE_DIR})
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}.rc APPEND PROPERTY OBJECT_DEPENDS
    ${VT_RESOURCE_ICON} ${VT_RESOURCE_MANIFEST} ${PROJECT_SOURCE_DIR}/resources/windows/resource_ids.h)
endfunction()
