# Boost's header-only libraries (Asio, Beast) for a Windows build, from the
# machine's own Boost headers: Boost's headers are the same for every
# platform, and mingw-w64 has no Boost of its own. The cross compiler
# searches the Windows side only, so it is given a folder that holds nothing
# but a link to boost/: the rest of /usr/include is the machine's own C
# library, which must never shadow the Windows one.
#
# Gives Boost::headers, as find_package(Boost) does elsewhere, with what Asio
# needs on Windows: Winsock (ws2_32) and its extensions (mswsock, for
# AcceptEx), and the oldest Windows the programs support (Windows 7, as
# their manifest says) in _WIN32_WINNT.
if(TARGET Boost::headers)
  return()
endif()
find_path(VT_HOST_BOOST_INCLUDE boost/version.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VT_HOST_BOOST_INCLUDE)
  message(FATAL_ERROR "no Boost headers in /usr/include (apt-get install libboost-dev)")
endif()
file(STRINGS ${VT_HOST_BOOST_INCLUDE}/boost/version.hpp vt_boost_version REGEX "^#define BOOST_VERSION [0-9]+$")
string(REGEX REPLACE "^#define BOOST_VERSION " "" vt_boost_version "${vt_boost_version}")
if(vt_boost_version LESS 107400)
  message(FATAL_ERROR "Boost ${vt_boost_version} in ${VT_HOST_BOOST_INCLUDE}: 1.74 or later is needed")
endif()
set(vt_boost_only ${CMAKE_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${vt_boost_only})
file(CREATE_LINK ${VT_HOST_BOOST_INCLUDE}/boost ${vt_boost_only}/boost SYMBOLIC)

add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
# A system folder: warnings inside Boost's headers are not ours to mend.
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${vt_boost_only}
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${vt_boost_only}
  INTERFACE_COMPILE_DEFINITIONS _WIN32_WINNT=0x0601
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
